-- Helpers for the pb tests' scripts. Every test state has loaded DESC_ALL by the time a test
-- body runs (see load_all); `same` compares nested tables and names the first difference.
function same(a, b, path)
  path = path or "value"
  if type(a) ~= type(b) then
    error(path .. ": " .. type(a) .. " " .. tostring(a) .. " vs " .. type(b) .. " " .. tostring(b), 0)
  end
  if type(a) == "table" then
    for k, v in pairs(a) do same(v, b[k], path .. "." .. tostring(k)) end
    for k in pairs(b) do
      if a[k] == nil then error(path .. "." .. tostring(k) .. ": only on the right", 0) end
    end
  elseif a ~= b then
    error(path .. ": " .. tostring(a) .. " vs " .. tostring(b), 0)
  end
  return true
end

function roundtrip(typename, t)
  local bytes = pb.encode(typename, t)
  return pb.decode(typename, bytes), bytes
end

assert(pb.load(DESC_ALL))
