-- Effect pools, the effect controller and Helper.LoadEffect through the real frame loop. Every
-- rule prints "ok <name>" or "FAIL <name> <detail>"; the last frame prints "done <count>".
local n, oks = 0, 0
local function check(name, cond, detail)
  if cond then oks = oks + 1; print("ok " .. name) else print("FAIL " .. name .. " " .. tostring(detail)) end
end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local V = Vector3.New
local function yaw(t) return t.eulerAngles.y end

local fxObj, skillObj, fx, skill, T, hand
local e = {}

local function prefab(name, lifeTime)
  local go = GameObject.New(name)
  local c = go:AddComponent("ParticleSystemControler")
  c.lifeTime = lifeTime
  return go, c
end

local steps = {}
steps[1] = function()
  fxObj = GameObject.New("fx"); fx = fxObj:AddComponent("SpawnPool")
  skillObj = GameObject.New("skillfx"); skill = skillObj:AddComponent("SpawnPool")
  check("pools by name", PoolManager.GetPool("fx") == fx and PoolManager.Pools["skillfx"] == skill)

  local fire = prefab("fire", -1); fire.transform.eulerAngles = V(0, 30, 0)
  fx:AddTemplate(fire)
  skill:AddTemplate((prefab("fire", -1)))
  local spark = prefab("spark", -1)
  local ps = GameObject.New("ps"); ps.transform.parent = spark.transform
  local sys = ps:AddComponent("ParticleSystem")
  sys.shapeType = ParticleSystemShapeType.Box
  local trail = spark:AddComponent("TrailRenderer"); trail.startWidth = 1; trail.endWidth = 0.5
  fx:AddTemplate(spark)
  fx:AddTemplate((prefab("short", 0.1)))
  local burst = prefab("burst", 0)
  local bs = GameObject.New("b"); bs.transform.parent = burst.transform
  local bsys = bs:AddComponent("ParticleSystem"); bsys.loop = false; bsys.duration = 0.1; bsys.startLifetime = 0.1
  fx:AddTemplate(burst)
  local lod = prefab("lod", -1)
  local body = GameObject.New("body"); body.transform.parent = lod.transform
  for _, nm in ipairs({"FD_01", "FD_02", "FD_03"}) do GameObject.New(nm).transform.parent = body.transform end
  fx:AddTemplate(lod)
  check("templates known by name", fx:HasTemplate("fire") and fx:HasTemplate("spark") and not fire.activeSelf)

  -- The template name is the path's last part, backslashes included; fAngle 0 keeps the rotation.
  local a = Helper.LoadEffect("fx\\skill\\fire", V(1, 2, 3), 0)
  check("backslash path spawns fire", a ~= nil and a.name == "fire" and fx:IsSpawned(a), a)
  check("placed at loc", a and near(a.transform.position.x, 1) and near(a.transform.position.z, 3))
  check("fAngle 0 keeps the spawned rotation", a and near(yaw(a.transform), 30), a and yaw(a.transform))
  local b = Helper.LoadEffect("fire", V(0, 0, 0), 90)
  check("fAngle turns about the vertical", b and near(yaw(b.transform), 90), b and yaw(b.transform))
  check("controller given", a and a:GetComponent("ParticleSystemControler") ~= nil)

  -- The limit of the fx pool; skill effects still spawn from skillfx.
  for i = 3, 10 do Helper.LoadEffect("fire", V(0, 0, 0), 0) end
  check("ten out", fx.Count == 10, fx.Count)
  check("fx full gives nil", Helper.LoadEffect("fire", V(0, 0, 0), 0) == nil)
  local s = Helper.LoadEffect("fire", V(0, 0, 0), 0, 1)
  check("skillfx still spawns", s ~= nil and skill:IsSpawned(s) and skill.Count == 1)
  Helper.NormalEffectLimitNum = 11
  check("the limit is Helper's setting", Helper.LoadEffect("fire", V(0, 0, 0), 0) ~= nil)
  Helper.NormalEffectLimitNum = 10
  fx:DespawnAll(); skill:DespawnAll()
  check("all back", fx.Count == 0 and fx:IdleCount("fire") == 11, fx:IdleCount("fire"))
  check("missing template gives nil", Helper.LoadEffect("fx/none", V(0, 0, 0), 0) == nil)
  check("empty and 0 give nil", Helper.LoadEffect("", V(0, 0, 0), 0) == nil and Helper.LoadEffect("0", V(0, 0, 0), 0) == nil)

  -- Bones: "world" places once, "root" follows the target, a bone name follows that bone.
  T = GameObject.New("target"); T.transform.position = V(5, 0, 0); T.transform.eulerAngles = V(0, 45, 0)
  hand = GameObject.New("hand"); hand.transform.parent = T.transform; hand.transform.localPosition = V(0, 1, 0)
  e.world = Helper.LoadEffect("fire", V(0, 0, 0), 0, 0, T.transform, "world")
  check("world: at the target", e.world and near(e.world.transform.position.x, 5) and near(yaw(e.world.transform), 45))
  check("world: no parent", not e.world:GetComponent("ParticleSystemControler").bHasParent)
  e.root = Helper.LoadEffect("fire", V(0, 0, 0), 0, 0, T.transform, "root")
  local rc = e.root:GetComponent("ParticleSystemControler")
  check("root: follows the target", rc.bHasParent and rc.Parent == T.transform)
  e.hand = Helper.LoadEffect("fire", V(0, 0, 0), 0, 0, T.transform, "hand")
  check("bone: follows the bone", e.hand:GetComponent("ParticleSystemControler").Parent == hand.transform)

  -- SetScale once; the second call is refused with an error line.
  e.spark = Helper.LoadEffect("spark", V(0, 0, 0), 0)
  local c = e.spark:GetComponent("ParticleSystemControler")
  c:SetScale(1.0005); c:SetScale(0.0005)
  check("near 1 and tiny scales ignored", c.m_fParticleScale == 1)
  c:SetScale(2); c:SetScale(2)
  local sp = e.spark:GetComponentInChildren("ParticleSystem")
  local tr = e.spark:GetComponent("TrailRenderer")
  check("scaled once", near(sp.startSize, 2) and near(sp.shapeScale.x, 2) and near(tr.startWidth, 2) and near(tr.endWidth, 1),
        sp.startSize)

  e.short = Helper.LoadEffect("short", V(0, 0, 0), 0)
  e.burst = Helper.LoadEffect("burst", V(0, 0, 0), 0)

  -- Detail parts: GetCurFPS is 0 here, so only FD_01 shows.
  e.lod = Helper.LoadEffect("lod", V(0, 0, 0), 0)
  local lc = e.lod:GetComponent("ParticleSystemControler")
  local fd2, fd3 = e.lod.transform:Find("body/FD_02").gameObject, e.lod.transform:Find("body/FD_03").gameObject
  check("detail parts found", lc.levelObject1 ~= nil and lc.levelObject2 == fd2 and lc.levelObject3 == fd3)
  check("below 15 fps", not fd2.activeSelf and not fd3.activeSelf)
  lc:OnFpsChanged(15)
  check("15 to 25 fps", fd2.activeSelf and not fd3.activeSelf)
  lc:OnFpsChanged(25)
  check("25 fps and more", fd2.activeSelf and fd3.activeSelf)
end
steps[2] = function()
  T.transform.position = V(10, 0, 0); T.transform.eulerAngles = V(0, 90, 0)
  check("short alive early", fx:IsSpawned(e.short))
  check("burst alive early", fx:IsSpawned(e.burst))
end
steps[3] = function()
  check("root followed at the end of the frame", near(e.root.transform.position.x, 10) and near(yaw(e.root.transform), 90),
        e.root.transform.position.x)
  check("bone followed", near(e.hand.transform.position.x, 10) and near(e.hand.transform.position.y, 1))
  check("world stayed", near(e.world.transform.position.x, 5))
  T:SetActive(false)
end
steps[4] = function()
  check("parent deactivated: removed that frame", not fx:IsSpawned(e.root) and not e.root.activeSelf)
  check("bone's owner deactivated: removed", not fx:IsSpawned(e.hand))
  check("world one stays", fx:IsSpawned(e.world))
  local spark = e.spark
  fx:Despawn(spark)
  local sp = spark:GetComponentInChildren("ParticleSystem", true)
  local tr = spark:GetComponent("TrailRenderer")
  check("despawn restores sizes", near(sp.startSize, 1) and near(sp.shapeScale.x, 1) and near(tr.startWidth, 1) and
        near(tr.endWidth, 0.5), sp.startSize)
  local again = Helper.LoadEffect("spark", V(0, 0, 0), 0)
  local c = again:GetComponent("ParticleSystemControler")
  check("reused instance", again == spark and c.m_fParticleScale == 1 and not c.bHasParent)
  c:SetScale(3)
  check("scales again after a despawn", near(again:GetComponentInChildren("ParticleSystem").startSize, 3))
end
steps[5] = function()
  -- Pool events reach script behaviours.
  FxEvents = {spawned = 0, despawned = 0}
  local x = Helper.LoadEffect("fire", V(0, 0, 0), 0)
  x:AddComponent("LuaMonoBehavior"):RunLuaFile("FxProbe")
  fx:Despawn(x)
  check("script behaviour told of the despawn", FxEvents.despawned == 1 and FxEvents.spawned == 0)
  local last
  for i = 1, fx:IdleCount("fire") do last = fx:Spawn("fire") end
  check("and of the spawn", last.gameObject == x and FxEvents.spawned == 1, FxEvents.spawned)
end
steps[8] = function()
  check("lifeTime ends the effect", not fx:IsSpawned(e.short))
end
steps[14] = function()
  check("particles died out: removed", not fx:IsSpawned(e.burst))
  check("forever stays", fx:IsSpawned(e.world))
  Object.Destroy(fxObj); Object.Destroy(skillObj)
end
steps[15] = function()
  check("no pool at all", not PoolManager.HasPools())
  e.lonely = prefab("lonely", 0.05)
end
steps[20] = function()
  check("without pools the effect stays", e.lonely ~= nil and e.lonely.activeSelf)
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
