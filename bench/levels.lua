-- levels.pl0 in Lua (5.4 and LuaJIT): procedures nested three deep, calling
-- each other and a procedure of the main program through several static links.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local n, s

local function count()
  s = w(s + 1); put(s)
end

local function a()
  local x, d
  local b
  b = function()
    local y
    local function c()
      local z
      z = w(x + w(y * d)); put(z)
      if rem(z, 7) == 3 then count() end
      if d > 0 then
        d = w(d - 1); put(d)
        b()
      end
    end
    y = w(rem(d, 3) + n); put(y)
    c()
  end
  x = 0; put(x)
  while x < 100 do
    d = 30; put(d)
    b()
    x = w(x + 1); put(x)
  end
end

n = 0; put(n)
s = 0; put(s)
while n < 300 do
  a()
  n = w(n + 1); put(n)
end
flush()
