-- expressions.pl0 in Lua 5.4: every intermediate result wraps to 16 bits,
-- / truncates toward zero and % takes the sign of the left operand.
local function w(v) return ((v + 32768) & 65535) - 32768 end
local function quot(a, b) local q = a // b; if q < 0 and q * b ~= a then q = q + 1 end; return q end
local function rem(a, b) return w(a - quot(a, b) * b) end
local write = io.write

local i, j, x, y
i = 0; write(i, "\n")
while i < 1200 do
  j = 1; write(j, "\n")
  while j < 1000 do
    x = w(w(rem(w(quot(w(w(i * 7) + w(j * 13)), w(rem(j, 7) + 1))), 1000) + w(w(w(quot(i, 3)) - w(quot(j, 5))) * w(rem(i, 11) + 2))) - rem(w(j * j), 977))
    write(x, "\n")
    y = w(w(rem(w(w(x * 31) + i), w(w(quot(j, 3)) + 1)) - w(w(quot(x, 7)) * rem(j, 5))) + w(quot(w(i * j), w(rem(x, 13) + 14))))
    write(y, "\n")
    j = w(j + 1); write(j, "\n")
  end
  i = w(i + 1); write(i, "\n")
end
