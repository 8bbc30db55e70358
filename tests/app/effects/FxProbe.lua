-- A script behaviour that counts the pool events of its object.
local t = {}
function t.OnSpawned() FxEvents.spawned = FxEvents.spawned + 1 end
function t.OnDespawned() FxEvents.despawned = FxEvents.despawned + 1 end
return t
