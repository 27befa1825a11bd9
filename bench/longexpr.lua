-- longexpr.pl0 in Lua 5.4: every intermediate result wraps to 16 bits,
-- / truncates toward zero and % takes the sign of the left operand.
local function w(v) return ((v + 32768) & 65535) - 32768 end
local function quot(a, b) local q = a // b; if q < 0 and q * b ~= a then q = q + 1 end; return q end
local function rem(a, b) return w(a - quot(a, b) * b) end
local write = io.write

local i, j, x
i = 1; write(i, "\n")
while i < 600 do
  j = 1; write(j, "\n")
  while j < 1000 do
    x = w(w(w(w(w(w(w(w(w(w(quot(w(rem(w(quot(w(w(i * 7) + w(j * 3)), 5)), 1000) * w(rem(j, 11) + 1)), w(rem(i, 13) + 1))) + rem(w(quot(w(w(w(quot(i, 3)) - w(quot(j, 7))) * rem(j, 9)), w(rem(j, 5) + 1))), 97)) - w(w(quot(rem(w(i * j), 1001), w(w(quot(j, 100)) + 1))) * 3)) + w(quot(w(rem(w(quot(w(w(j * 5) - i), 9)), 100) * rem(i, 7)), w(w(quot(i, 50)) + 1)))) - w(quot(rem(w(j * j), 977), w(rem(i, 3) + 1)))) + w(quot(w(rem(w(i + j), 61) * 4), w(rem(j, 4) + 1)))) - rem(w(quot(w(i * 11), w(rem(j, 17) + 1))), 50)) + w(w(quot(rem(w(w(j * 13) + i), 503), w(rem(i, 6) + 1))) * rem(w(quot(j, 9)), 13))) - rem(w(quot(w(i * i), w(rem(j, 8) + 2))), 211)) + w(quot(w(rem(w(w(quot(j, 3)) - w(i * 2)), 89) * w(rem(i, 4) + 1)), 7)))
    write(x, "\n")
    j = w(j + 1); write(j, "\n")
  end
  i = w(i + 1); write(i, "\n")
end
