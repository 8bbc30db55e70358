-- A small entity module: the host asks it for the player's numeric properties.
EntityModule = EntityModule or {}

local player = { [1] = 12, [2] = 3400 }   -- level, gold
local entities = {}

function EntityModule.GetPlayerNumProp(key)
  return player[key] or 0
end

function EntityModule.GetEntityProperty(uid, key)
  local e = entities[uid]
  return e and e[key] or 0
end

function EntityModule.AddEntity(uid, props)
  entities[uid] = props
end

return EntityModule
