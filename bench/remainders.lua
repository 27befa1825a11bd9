-- remainders.pl0 in Lua (5.4 and LuaJIT): the sum of sixteen remainders by constants per round.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local n, s, r, limit
limit = w(15 * 2000); put(limit)
r = 0; put(r)
while r < 60 do
  n = 1; put(n)
  while n < limit do
    s = w(rem(n, 3) + rem(n, 5) + rem(n, 7) + rem(n, 11) + rem(n, 13) + rem(n, 17) + rem(n, 19) +
      rem(n, 23) + rem(n, 29) + rem(n, 31) + rem(n, 37) + rem(n, 41) + rem(n, 43) + rem(n, 47) +
      rem(n, 53) + rem(n, 59))
    put(s)
    n = w(n + 1); put(n)
  end
  r = w(r + 1); put(r)
end
flush()
