-- fib.pl0 in Lua (5.4 and LuaJIT): a recursive function taking its argument and
-- giving its result through globals, its own values in locals.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local n, r

local function fib()
  local m, a
  if n < 2 then r = n; put(r) end
  if n > 1 then
    m = n; put(m)
    n = w(m - 1); put(n)
    fib()
    a = r; put(a)
    n = w(m - 2); put(n)
    fib()
    r = w(a + r); put(r)
  end
end

n = 30; put(n)
fib()
flush()
