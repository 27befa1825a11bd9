-- stores.pl0 in Lua (5.4 and LuaJIT): nested loops, every assignment printed.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local i, j, x, limit
limit = 1500 * 5; put(limit)
i = 0; put(i)
while i < limit do
  j = 0; put(j)
  while j < 1000 do
    x = j; put(x)
    j = w(j + 1); put(j)
  end
  i = w(i + 1); put(i)
end
flush()
