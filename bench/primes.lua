-- primes.pl0 in Lua 5.4: trial division, every assignment printed.
local function w(v) return ((v + 32768) & 65535) - 32768 end
local write = io.write

local n, d, prime, count, limit, r
limit = w(2000 * 15); write(limit, "\n")
r = 0; write(r, "\n")
while r < 6 do
  count = 0; write(count, "\n")
  n = 2; write(n, "\n")
  while n < limit do
    prime = 1; write(prime, "\n")
    d = 2; write(d, "\n")
    while w(d * d) <= n do
      if n % d == 0 then
        prime = 0; write(prime, "\n")
        d = n; write(d, "\n")
      end
      d = w(d + 1); write(d, "\n")
    end
    if prime == 1 then count = w(count + 1); write(count, "\n") end
    n = w(n + 1); write(n, "\n")
  end
  r = w(r + 1); write(r, "\n")
end
