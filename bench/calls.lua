-- calls.pl0 in Lua (5.4 and LuaJIT): a recursive procedure reaching outer variables.

local w, quot, rem, put, flush = dofile((arg[0]:match(".*/") or "") .. "word16.lua")

local d, i, j

local function outer()
  local depth
  local function down()
    if d > 0 then
      d = w(d - 1); put(d)
      down()
    end
  end
  depth = 100; put(depth)
  i = 0; put(i)
  while i < 900 do
    j = 0; put(j)
    while j < 100 do
      d = depth; put(d)
      down()
      j = w(j + 1); put(j)
    end
    i = w(i + 1); put(i)
  end
end

outer()
flush()
