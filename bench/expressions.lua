-- expressions.pl0 in Lua (5.4 and LuaJIT): every intermediate result wraps to 16 bits.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local i, j, x, y
i = 0; put(i)
while i < 1200 do
  j = 1; put(j)
  while j < 1000 do
    x = w(w(rem(w(quot(w(w(i * 7) + w(j * 13)), w(rem(j, 7) + 1))), 1000) + w(w(w(quot(i, 3)) - w(quot(j, 5))) * w(rem(i, 11) + 2))) - rem(w(j * j), 977))
    put(x)
    y = w(w(rem(w(w(x * 31) + i), w(w(quot(j, 3)) + 1)) - w(w(quot(x, 7)) * rem(j, 5))) + w(quot(w(i * j), w(rem(x, 13) + 14))))
    put(y)
    j = w(j + 1); put(j)
  end
  i = w(i + 1); put(i)
end
flush()
