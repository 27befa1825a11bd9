-- calls.pl0 in Lua 5.4: a recursive procedure reaching outer variables.
local function w(v) return ((v + 32768) & 65535) - 32768 end
local write = io.write

local d, i, j

local function outer()
  local depth
  local function down()
    if d > 0 then
      d = w(d - 1); write(d, "\n")
      down()
    end
  end
  depth = 100; write(depth, "\n")
  i = 0; write(i, "\n")
  while i < 900 do
    j = 0; write(j, "\n")
    while j < 100 do
      d = depth; write(d, "\n")
      down()
      j = w(j + 1); write(j, "\n")
    end
    i = w(i + 1); write(i, "\n")
  end
end

outer()
