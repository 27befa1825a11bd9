-- word16.lua: what the Lua forms of the benchmarks share, for Lua 5.4 and
-- LuaJIT alike, each by its fastest means:
--   w(v)       v wrapped to 16 bits
--   quot(a, b) the quotient truncated toward zero (not yet wrapped)
--   rem(a, b)  the remainder, with the sign of the left operand
--   put(v)     prints v as "%d\n", as cheaply as pl0 does: the text of every
--              16-bit value is made once, and a buffer of 4096 of them is
--              written at a time
--   flush()    writes what the buffer still holds
-- Lua 5.4 has integers, & and //; LuaJIT has doubles and its bit library.
-- A form loads it with
--   local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")
local w, quot, rem
if bit then
  local lshift, arshift = bit.lshift, bit.arshift
  w = function(v) return arshift(lshift(v, 16), 16) end
  -- % is floored and compiles inline; the remainder by truncation differs
  -- from it when the signs differ
  rem = function(a, b)
    local r = a % b
    if r ~= 0 and (a < 0) ~= (b < 0) then r = r - b end
    return r
  end
  quot = function(a, b) return (a - rem(a, b)) / b end
else
  w, quot = load([[return function(v) return ((v + 32768) & 65535) - 32768 end,
    function(a, b) local q = a // b; if q < 0 and q * b ~= a then q = q + 1 end; return q end]])()
  rem = function(a, b) return w(a - quot(a, b) * b) end
end

local text = {}
for v = -32768, 32767 do text[v + 32769] = v .. "\n" end  -- dense: 1 to 65536
local buf, nbuf, concat, iowrite = {}, 0, table.concat, io.write
local function put(v)
  nbuf = nbuf + 1
  buf[nbuf] = text[v + 32769]
  if nbuf == 4096 then
    iowrite(concat(buf))
    nbuf = 0
  end
end
local function flush() iowrite(concat(buf, "", 1, nbuf)) end

return w, quot, rem, put, flush
