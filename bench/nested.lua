-- nested.pl0 in Lua (5.4 and LuaJIT): three nested loops, a test of an expression per round.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local i, j, k, c
c = 0; put(c)
i = 0; put(i)
while i < 200 do
  j = 0; put(j)
  while j < 200 do
    k = 0; put(k)
    while k < 200 do
      if rem(w(w(w(i * i) + w(j * j)) + w(k * k)), 13) == 7 then c = w(c + 1); put(c) end
      k = w(k + 1); put(k)
    end
    j = w(j + 1); put(j)
  end
  i = w(i + 1); put(i)
end
flush()
