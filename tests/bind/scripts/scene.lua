-- Scene objects as scripts use them; each check raises on failure.
local function check(cond, what) if not cond then error("check failed: " .. what, 2) end end

hero = GameObject.New("hero")
check(hero.name == "hero", "name")
check(GameObject.Find("hero") == hero, "Find gives the same object")
hero.transform.position = Vector3.New(1, 2, 3)
check(hero.transform.position == Vector3.New(1, 2, 3), "position through transform")
local p = hero.transform.position
p.x = 100                                   -- a copy: the transform keeps its position
check(hero.transform.position.x == 1, "vectors are copies")

mover = hero:AddComponent("Mover")
check(mover.speed == 1.5, "component of its own class, serialised field default")
mover.speed = 4
check(hero:GetComponent("Behaviour") == mover, "found by base type, same userdata")
check(hero:GetComponent("Mover").gameObject == hero, "component back to its object")
check(mover.transform == hero.transform, "transform from component")
check(mover.enabled, "base class property on derived")
check(hero:GetComponent("NoSuchType") == nil, "unknown type gives nil")
check(hero:AddComponent("NoSuchType") == nil, "AddComponent of an unknown type gives nil (the engine logs it)")

child = GameObject.New("child")
child.transform:SetParent(hero.transform)
check(hero.transform.childCount == 1 and hero.transform:GetChild(0) == child.transform, "children")

hero:SetActive(false)
check(not hero.activeSelf and not child.activeInHierarchy, "SetActive")
hero:SetActive(true)
GameObject.Destroy(child)                     -- static inherited from Object
