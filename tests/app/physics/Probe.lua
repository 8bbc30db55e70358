-- A behaviour that records the trigger events its object receives in the global `events`. The
-- object's name is kept from Awake: a destroyed object's name can no longer be read.
local M = {}
function M.Awake() M.name = M.gameObject.name end
M.OnTriggerEnter = function(other) events[#events + 1] = M.name .. " enter " .. (names[other] or "?") end
M.OnTriggerExit = function(other) events[#events + 1] = M.name .. " exit " .. (names[other] or "?") end
return M
