-- The scene manager behaviour: the host attaches a script behaviour running this file to the
-- logic object at hand-over. It returns the behaviour table; the host sets table.gameObject.
local SceneManager = {}

function SceneManager.Awake(self)
  Debug.Log("example: SceneManager awake on " .. self.gameObject.name)
  EntityModule.AddEntity("npc-1", { [12] = 0, [3] = 77 })
end

local ticks = 0
function SceneManager.Update()
  ticks = ticks + 1
  if ticks == 1 then
    Debug.Log("example: SceneManager first update, npc-1 prop 3 = " .. EntityModule.GetEntityProperty("npc-1", 3))
  end
end

function SceneManager.OnDestroy()
  Debug.Log(string.format("example: SceneManager destroyed after %d updates", ticks))
end

return SceneManager
