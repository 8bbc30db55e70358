-- Ray casts and triggers through the real frame loop. Every rule prints "ok <name>" or
-- "FAIL <name> <detail>"; the last step prints "done <count>".
local n, oks = 0, 0
local function check(name, cond, detail)
  if cond then oks = oks + 1; print("ok " .. name) else print("FAIL " .. name .. " " .. tostring(detail)) end
end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local V = Vector3.New
events, names = {}, {}
local function take()
  local s = table.concat(events, ", ")
  events = {}
  return s
end

local zone, zoneBox, body, bodyBall

local steps = {}
steps[1] = function()
  -- A terrain made at run time: a 20 x 20 quad raised to y = 2.
  local ground = GameObject.New("ground")
  ground.transform.position = V(0, 2, 0)
  local mesh = Mesh.New({V(-10, 0, -10), V(-10, 0, 10), V(10, 0, 10), V(10, 0, -10)}, {0, 1, 2, 0, 2, 3})
  local mc = ground:AddComponent("MeshCollider")
  mc.sharedMesh = mesh
  local ok, hit = mc:Raycast(Ray.New(V(3, 1000, -4), V(0, -1, 0)))
  check("mesh: downward ray finds the ground", ok and near(hit.point.y, 2) and near(hit.point.x, 3), ok and hit.point)
  check("mesh: distance and normal", ok and near(hit.distance, 998) and near(hit.normal.y, 1), ok and hit.distance)
  check("mesh: hit names its collider", ok and hit.collider == mc and hit.transform == ground.transform)
  ok = mc:Raycast(Ray.New(V(30, 1000, 0), V(0, -1, 0)))
  check("mesh: beside the ground no hit", not ok)
  ground.transform.localScale = V(2, 1, 2)
  ok, hit = Physics.Raycast(V(15, 50, 15), V(0, -1, 0))
  check("mesh: scaled ground reaches further", ok and near(hit.point.y, 2), ok)
  mesh.vertices = {V(-10, 1, -10), V(-10, 1, 10), V(10, 1, 10), V(10, 1, -10)}
  ok, hit = Physics.Raycast(V(0, 50, 0), V(0, -1, 0))
  check("mesh: a changed mesh is cast against anew", ok and near(hit.point.y, 3), ok and hit.point)

  -- A box and a sphere ahead along +x at height 10, the sphere on layer Water.
  local box = GameObject.New("box")
  box.transform.position = V(10, 10, 0)
  local bc = box:AddComponent("BoxCollider")
  bc.size = V(2, 2, 2)
  local ball = GameObject.New("ball")
  ball.transform.position = V(5, 10, 0)
  ball.layer = LayerMask.NameToLayer("Water")
  local sc = ball:AddComponent("SphereCollider")
  sc.radius = 1
  ok, hit = Physics.Raycast(Ray.New(V(0, 10, 0), V(1, 0, 0)), nil, 100)
  check("sphere nearest first", ok and hit.collider == sc and near(hit.distance, 4), ok and hit.distance)
  ok, hit = Physics.Raycast(V(0, 10, 0), V(1, 0, 0), 100, LayerMask.GetMask("Default"))
  check("layer mask skips the sphere", ok and hit.collider == bc and near(hit.distance, 9), ok and hit.distance)
  ok = Physics.Raycast(V(0, 10, 0), V(1, 0, 0), 3.9)
  check("maxDistance", not ok)
  local all = Physics.RaycastAll(Ray.New(V(0, 10, 0), V(1, 0, 0)), 100)
  check("RaycastAll nearest first", #all == 2 and all[1].collider == sc and all[2].collider == bc, #all)
  ok = bc:Raycast(Ray.New(V(0, 10, 0), V(1, 0, 0)), nil, 100)
  check("Collider.Raycast ignores the others", ok)
  sc.isTrigger = true
  ok, hit = Physics.Raycast(V(0, 10, 0), V(1, 0, 0), 100)
  check("triggers skipped by default", ok and hit.collider == bc)
  ok, hit = Physics.Raycast(V(0, 10, 0), V(1, 0, 0), 100, -1, QueryTriggerInteraction.Collide)
  check("triggers when asked", ok and hit.collider == sc)

  -- Triggers: a zone and a kinematic body, each with a script behaviour.
  zone = GameObject.New("zone")
  zone.transform.position = V(0, 50, 0)
  zoneBox = zone:AddComponent("BoxCollider")
  zoneBox.isTrigger = true
  zoneBox.size = V(4, 4, 4)
  zone:AddComponent("LuaMonoBehavior"):RunLuaFile("Probe")
  body = GameObject.New("body")
  body.transform.position = V(20, 50, 0)
  local rb = body:AddComponent("Rigidbody")
  rb.isKinematic = true
  rb.useGravity = false
  rb.collisionDetectionMode = CollisionDetectionMode.Discrete
  bodyBall = body:AddComponent("SphereCollider")
  body:AddComponent("LuaMonoBehavior"):RunLuaFile("Probe")
  names[zoneBox], names[bodyBall] = "zone", "body"
end
steps[2] = function()
  check("apart: nothing", take() == "")
  body.transform.position = V(1, 50, 0)
end
steps[3] = function()
  local got = take()
  check("enter both sides, the older collider's object first", got == "zone enter body, body enter zone", got)
end
steps[4] = function()
  check("staying: nothing more", take() == "")
  body.transform.position = V(10, 50, 0)
end
steps[5] = function()
  check("leaving: exit both sides", take() == "zone exit body, body exit zone")
  body.transform.position = V(0, 50, 0)
end
steps[6] = function()
  take()
  zoneBox.enabled = false
  check("disabled trigger: exit at once", take() == "zone exit body, body exit zone")
  zoneBox.enabled = true
end
steps[7] = function()
  check("enabled again: enter", take() == "zone enter body, body enter zone")
  body:SetActive(false)
  check("deactivated body: exit at once", take() == "zone exit body, body exit zone")
  body:SetActive(true)
end
steps[8] = function()
  check("active again: enter", take() == "zone enter body, body enter zone")
  bodyBall.isTrigger = true
  zoneBox.isTrigger = false
end
steps[9] = function()
  check("trigger on the body's side: contact kept", take() == "")
  Object.Destroy(zone)
end
steps[10] = function()
  check("destroyed zone: exit", take() == "zone exit body, body exit zone")
end
steps[11] = function()
  check("nothing after", take() == "")
  print("done " .. oks)
  Application.Quit()
end

function Main_Update()
  n = n + 1
  local f = steps[n]
  if f then
    local ok, err = pcall(f)
    if not ok then print("FAIL step " .. n .. " " .. tostring(err)) end
  end
end
