-- Helper's model operations (colours, render queues, particle scale, the terrain's sorting
-- layer) and the rendering data they work on, through the real frame loop. Every rule prints
-- "ok <name>" or "FAIL <name> <detail>"; the last frame prints "done <count>".
local n, oks = 0, 0
local function check(name, cond, detail)
  if cond then oks = oks + 1; print("ok " .. name) else print("FAIL " .. name .. " " .. tostring(detail)) end
end
local function near(a, b) return math.abs(a - b) < 1e-4 end
local V = Vector3.New

local function mat(name)
  local m = Material.New(Shader.Find("Standard"))
  m.name = name
  return m
end
local function child(parent, name)
  local go = GameObject.New(name)
  go.transform:SetParent(parent.transform, false)
  return go
end
-- A missing material reads nil, so a list with one has a hole: walk the known count.
local count = {}
local function list(r, f)
  local t, out = r.sharedMaterials, {}
  for i = 1, count[r] or #t do out[i] = t[i] and f(t[i]) or "-" end
  return table.concat(out, ",")
end
local function alphas(r) return list(r, function(m) return string.format("%g", m.color.a) end) end
local function queues(r) return list(r, function(m) return tostring(m.renderQueue) end) end

-- A model: the root's mesh renderer (two materials), an active child's skinned renderer (three,
-- the middle one missing), a disabled renderer on an active child, an inactive child, a trail,
-- and a neighbour sharing the root's first material.
local model, rootR, skinR, offR, hiddenR, trailR, other, missing
local function buildModel()
  model = GameObject.New("Model")
  local shared = mat("Shared")
  rootR = model:AddComponent("MeshRenderer")
  rootR.sharedMaterials = { shared, mat("Second") }
  skinR = child(model, "Body"):AddComponent("SkinnedMeshRenderer")
  missing = mat("Gone")
  skinR.sharedMaterials = { mat("A"), missing, mat("C") }
  Object.DestroyImmediate(missing)
  count[skinR] = 3
  offR = child(model, "Off"):AddComponent("MeshRenderer")
  offR.sharedMaterials = { mat("Off") }
  offR.enabled = false
  local hidden = child(model, "Hidden")
  hiddenR = hidden:AddComponent("MeshRenderer")
  hiddenR.sharedMaterials = { mat("Hidden") }
  hidden:SetActive(false)
  trailR = child(model, "Trail"):AddComponent("TrailRenderer")
  trailR.sharedMaterials = { mat("Trail") }
  other = GameObject.New("Other"):AddComponent("MeshRenderer")
  other.sharedMaterials = { shared }
end

local steps = {}
steps[1] = function()
  buildModel()
  Helper.SetModelColor(model, 1, 0, 0, 0.5)
  check("colour on every material of the model's mesh renderers", alphas(rootR) == "0.5,0.5", alphas(rootR))
  check("colour skips a missing material", alphas(skinR) == "0.5,-,0.5", alphas(skinR))
  check("colour reaches a disabled renderer on an active object", alphas(offR) == "0.5", alphas(offR))
  check("colour leaves inactive descendants alone", alphas(hiddenR) == "1", alphas(hiddenR))
  check("colour leaves other kinds of renderer alone", alphas(trailR) == "1", alphas(trailR))
  check("colour goes to the renderer's own copies", alphas(other) == "1" and rootR.sharedMaterial ~= other.sharedMaterial
    and rootR.sharedMaterial.name == "Shared (Instance)", alphas(other) .. " " .. rootR.sharedMaterial.name)
  local c = rootR.sharedMaterial.color
  check("colour rgb", near(c.r, 1) and near(c.g, 0) and near(c.b, 0), tostring(c))

  Helper.SetModelColorEx(model, 0, 1, 0, 0.25)
  check("ColorEx: the last material only", alphas(rootR) == "0.5,0.25", alphas(rootR))
  check("ColorEx: the last of the skinned renderer", alphas(skinR) == "0.5,-,0.25", alphas(skinR))
  check("ColorEx: inactive left alone", alphas(hiddenR) == "1", alphas(hiddenR))

  -- The last material missing: nothing changes on that renderer.
  local tail = GameObject.New("Tail"):AddComponent("MeshRenderer")
  local gone = mat("GoneToo")
  tail.sharedMaterials = { mat("Kept"), gone }
  Object.DestroyImmediate(gone)
  count[tail] = 2
  Helper.SetModelColorEx(tail.gameObject, 0, 0, 1, 0.1)
  check("ColorEx: a missing last material is skipped", alphas(tail) == "1,-", alphas(tail))

  Helper.SetObjectRenderQueue(model, 3500)
  check("queue on every material of every renderer", queues(rootR) == "3500,3500" and queues(skinR) == "3500,-,3500"
    and queues(trailR) == "3500" and queues(offR) == "3500", queues(rootR) .. " " .. queues(skinR) .. " " .. queues(trailR))
  check("queue leaves inactive descendants alone", queues(hiddenR) == "2000", queues(hiddenR))

  local ok, err = pcall(Helper.SetModelColor, nil, 1, 1, 1, 1)
  check("a missing object is an error naming the operation", not ok and tostring(err):find("Helper.SetModelColor", 1, true)
    and tostring(err):find("obj is missing", 1, true), err)
  ok, err = pcall(Helper.SetObjectRenderQueue, nil, 1)
  check("render queue on a missing object", not ok and tostring(err):find("obj is missing", 1, true), err)
end

local fx, local1, hier, noShape, cone, trail2
steps[2] = function()
  fx = GameObject.New("FX")
  local1 = fx:AddComponent("ParticleSystem")
  local1.main.startSizeMultiplier = 1.5
  local1.shape.shapeType = ParticleSystemShapeType.Box
  local1.shape.scale = V(1, 2, 3)
  local off = child(fx, "Off")
  hier = off:AddComponent("ParticleSystem")
  hier.main.scalingMode = ParticleSystemScalingMode.Hierarchy
  hier.shape.shapeType = ParticleSystemShapeType.Box
  noShape = child(off, "NoShape"):AddComponent("ParticleSystem")
  noShape.shape.shapeType = ParticleSystemShapeType.Box
  noShape.shape.enabled = false
  cone = child(fx, "Cone"):AddComponent("ParticleSystem")
  trail2 = child(off, "Trail"):AddComponent("TrailRenderer")
  trail2.startWidth = 1
  trail2.endWidth = 0.5
  off:SetActive(false)

  Helper.SetParticleScale(fx, 2)
  local s = local1.shape.scale
  check("particle scale: local mode start size", near(local1.main.startSizeMultiplier, 3), local1.main.startSizeMultiplier)
  check("particle scale: box shape on each axis", near(s.x, 2) and near(s.y, 4) and near(s.z, 6), tostring(s))
  check("particle scale: hierarchy mode keeps its start size (inactive reached)",
    near(hier.main.startSize, 1) and near(hier.shape.scale.y, 2), hier.main.startSize .. " " .. tostring(hier.shape.scale))
  check("particle scale: a disabled shape keeps its box", near(noShape.shape.scale.x, 1) and near(noShape.main.startSize, 2),
    tostring(noShape.shape.scale))
  check("particle scale: a cone keeps its scale", near(cone.shape.scale.x, 1) and near(cone.main.startSize, 2),
    tostring(cone.shape.scale))
  check("particle scale: trail widths (inactive reached)", near(trail2.startWidth, 2) and near(trail2.endWidth, 1),
    trail2.startWidth .. " " .. trail2.endWidth)
  local ok, err = pcall(Helper.SetParticleScale, nil, 2)
  check("particle scale on a missing object", not ok and tostring(err):find("obj is missing", 1, true), err)
end

local cj, cjR, cjChild, cjHidden
steps[3] = function()
  Helper.InitTerrain()  -- no "CJ" yet: nothing happens
  check("terrain without CJ", true)
  cj = GameObject.New("CJ")
  cjR = cj:AddComponent("MeshRenderer")
  cjChild = child(cj, "Ground"):AddComponent("MeshRenderer")
  local h = child(cj, "Far")
  cjHidden = h:AddComponent("MeshRenderer")
  h:SetActive(false)
  local elsewhere = GameObject.New("Town"):AddComponent("MeshRenderer")
  Helper.InitTerrain()
  check("terrain layer on CJ and its active descendants", cjR.sortingLayerName == "Terrain"
    and cjChild.sortingLayerName == "Terrain", tostring(cjR.sortingLayerName) .. " " .. tostring(cjChild.sortingLayerName))
  check("terrain layer skips inactive descendants and other objects", cjHidden.sortingLayerName == "Default"
    and elsewhere.sortingLayerName == "Default", tostring(cjHidden.sortingLayerName))
end

-- Particle life in game time across real frames: a one-second burst with half-second particles.
local burst, t0
steps[4] = function()
  burst = GameObject.New("Burst"):AddComponent("ParticleSystem")
  burst.main.duration = 1
  burst.main.loop = false
  burst.main.startLifetime = 0.5
  t0 = Time.time
  check("a played system is alive", burst:IsAlive() and burst.isPlaying)
end
steps[44] = function()  -- 40 frames of 0.0333 s: 1.33 s, inside the last particle's life
  check("alive after its duration while particles live", burst:IsAlive() and not burst.isEmitting,
    string.format("%.3f", Time.time - t0))
end
steps[54] = function()  -- 1.67 s
  check("dead once the last particle's lifetime has passed", not burst:IsAlive(), string.format("%.3f", Time.time - t0))
  burst:Play()
  burst:Pause()
end
steps[200] = function()
  check("paused keeps it alive", burst:IsAlive() and burst.isPaused and burst.time == 0, burst.time)
end

-- Meshes from scripts: the checks name the bad index.
steps[201] = function()
  local quad = { V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1) }
  local ok, err = pcall(Mesh.New, quad, { 0, 1, 2, 0, 2, 4 })
  check("mesh index out of range", not ok and tostring(err):find("triangle index 6 is 4", 1, true), err)
  ok, err = pcall(Mesh.New, quad, { 0, 1, 2, 0 })
  check("mesh index count", not ok and tostring(err):find("not a multiple of 3", 1, true), err)
  local m = Mesh.New(quad, { 0, 1, 2, 0, 2, 3 })
  check("mesh bounds", near(m.bounds.size.x, 1) and near(m.bounds.center.z, 0.5), tostring(m.bounds))
  print("done " .. oks)
  Application.Quit(0)
end

function Main_Update()
  n = n + 1
  if steps[n] then steps[n]() end
end
