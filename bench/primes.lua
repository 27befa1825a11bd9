-- primes.pl0 in Lua (5.4 and LuaJIT): trial division, every assignment printed.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local n, d, prime, count, limit, r
limit = w(2000 * 15); put(limit)
r = 0; put(r)
while r < 6 do
  count = 0; put(count)
  n = 2; put(n)
  while n < limit do
    prime = 1; put(prime)
    d = 2; put(d)
    while w(d * d) <= n do
      if n % d == 0 then
        prime = 0; put(prime)
        d = n; put(d)
      end
      d = w(d + 1); put(d)
    end
    if prime == 1 then count = w(count + 1); put(count) end
    n = w(n + 1); put(n)
  end
  r = w(r + 1); put(r)
end
flush()
