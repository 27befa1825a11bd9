-- longexpr.pl0 in Lua (5.4 and LuaJIT): every intermediate result wraps to 16 bits.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local i, j, x
i = 1; put(i)
while i < 600 do
  j = 1; put(j)
  while j < 1000 do
    x = w(w(w(w(w(w(w(w(w(w(quot(w(rem(w(quot(w(w(i * 7) + w(j * 3)), 5)), 1000) * w(rem(j, 11) + 1)), w(rem(i, 13) + 1))) + rem(w(quot(w(w(w(quot(i, 3)) - w(quot(j, 7))) * rem(j, 9)), w(rem(j, 5) + 1))), 97)) - w(w(quot(rem(w(i * j), 1001), w(w(quot(j, 100)) + 1))) * 3)) + w(quot(w(rem(w(quot(w(w(j * 5) - i), 9)), 100) * rem(i, 7)), w(w(quot(i, 50)) + 1)))) - w(quot(rem(w(j * j), 977), w(rem(i, 3) + 1)))) + w(quot(w(rem(w(i + j), 61) * 4), w(rem(j, 4) + 1)))) - rem(w(quot(w(i * 11), w(rem(j, 17) + 1))), 50)) + w(w(quot(rem(w(w(j * 13) + i), 503), w(rem(i, 6) + 1))) * rem(w(quot(j, 9)), 13))) - rem(w(quot(w(i * i), w(rem(j, 8) + 2))), 211)) + w(quot(w(rem(w(w(quot(j, 3)) - w(i * 2)), 89) * w(rem(i, 4) + 1)), 7)))
    put(x)
    j = w(j + 1); put(j)
  end
  i = w(i + 1); put(i)
end
flush()
