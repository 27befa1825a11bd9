-- stores.pl0 in Lua 5.4: nested loops, every assignment printed.
local function w(v) return ((v + 32768) & 65535) - 32768 end
local write = io.write

local i, j, x, limit
limit = 1500 * 5; write(limit, "\n")
i = 0; write(i, "\n")
while i < limit do
  j = 0; write(j, "\n")
  while j < 1000 do
    x = j; write(x, "\n")
    j = w(j + 1); write(j, "\n")
  end
  i = w(i + 1); write(i, "\n")
end
