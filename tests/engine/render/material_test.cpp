// Materials, shaders and renderers as scripts use them: named properties and their shared
// stores, render queues from the shader until set, keywords, Shader.Find on known names only,
// a renderer's own copies of shared materials, and bounds carried to world space.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/asset.h"
#include "engine/core/settings.h"
#include "engine/render/material.h"
#include "tests/engine/render/render_fixture.h"

namespace lt::test {
namespace {

using MaterialScriptTest = RenderScriptTest;

TEST_F(MaterialScriptTest, ShadersAreFoundByKnownNamesOnly) {
  // Both settings take shader names, several of them separated by commas. They are set before
  // ResetRegistry so that the new registry knows them.
  Settings::Set("shaders", "Game/Water, Game/Hair");
  Settings::Set("unsupported_shaders", "Game/Tessellated");
  Shader::ResetRegistry();
  // Each name prints as isSupported/renderQueue, or as nil. An unsupported shader is still found
  // and only reports false, whereas an unknown name gives nil. Case matters: "Standard" is found
  // and "standard" is not. The last value shows that two searches return the same shader object.
  EXPECT_EQ(Eval<std::string>(R"(
    local function show(n)
      local s = Shader.Find(n)
      if not s then return n .. "=nil" end
      return n .. "=" .. tostring(s.isSupported) .. "/" .. s.renderQueue
    end
    result = table.concat({show("Standard"), show("Particles/Additive"), show("Game/Water"),
      show("Game/Tessellated"), show("Hidden/Vignetting"), show("No/Such"), show("standard")}, " ")
      .. " " .. tostring(Shader.Find("Game/Hair") == Shader.Find("Game/Hair"))
  )"),
            "Standard=true/2000 Particles/Additive=true/3000 Game/Water=true/2000 Game/Tessellated=false/2000 "
            "Hidden/Vignetting=true/2000 No/Such=nil standard=nil true");
  // Puts the shared state back for the tests that follow. The settings are cleared first, so that
  // the registry cannot pick up the game's names again.
  Settings::Clear();
  Shader::ResetRegistry();
}

// Colours and vectors share one store: _Wind set as the vector 1, 2, 3, 4 reads back as a colour
// whose b is 3. The queue comes from the shader (3000) until a script sets it, and 9000 is then
// cut to 5000. Enabling FOG_ON twice leaves a single entry, and _MainTex counts as a property even
// while its texture is nil.
TEST_F(MaterialScriptTest, PropertiesQueuesAndKeywords) {
  // The last four values concern the copy. It takes over the queue 5000 and the keyword FOG_ON,
  // but its colour is its own: writing alpha 1 to the copy leaves 0.25 in the original.
  EXPECT_EQ(Eval<std::string>(R"(
    local m = Material.New(Shader.Find("Unlit/Transparent"))
    local out = {}
    local c = m.color
    out[#out + 1] = string.format("%g%g%g%g", c.r, c.g, c.b, c.a)               -- white until set
    m.color = Color.New(1, 0.5, 0, 0.25)
    out[#out + 1] = string.format("%g", m:GetColor("_Color").a)
    out[#out + 1] = string.format("%g", m:GetVector("_Color").y)                -- one store
    m:SetVector("_Wind", Vector4.New(1, 2, 3, 4))
    out[#out + 1] = string.format("%g", m:GetColor("_Wind").b)
    m:SetInt("_Mode", 3)
    out[#out + 1] = string.format("%g/%d", m:GetFloat("_Mode"), m:GetInt("_Mode"))  -- ints are floats
    out[#out + 1] = tostring(m:HasProperty("_Color")) .. tostring(m:HasProperty("_MainTex"))
      .. tostring(m:HasProperty("_Wind")) .. tostring(m:HasProperty("_Nothing"))
    out[#out + 1] = tostring(m.renderQueue)                                     -- the shader's
    m.renderQueue = 2450
    out[#out + 1] = tostring(m.renderQueue)
    m.renderQueue = 9000
    out[#out + 1] = tostring(m.renderQueue)                                     -- kept in range
    m:EnableKeyword("FOG_ON") m:EnableKeyword("GLOW") m:EnableKeyword("FOG_ON") m:DisableKeyword("GLOW")
    out[#out + 1] = tostring(m:IsKeywordEnabled("FOG_ON")) .. tostring(m:IsKeywordEnabled("GLOW")) .. #m.shaderKeywords
    m.mainTextureOffset = Vector2.New(0.25, 0.5)
    out[#out + 1] = string.format("%g,%g", m:GetTextureOffset("_MainTex").x, m.mainTextureOffset.y)
    out[#out + 1] = tostring(m.mainTexture)
    local copy = Material.New(m)
    copy.color = Color.New(0, 0, 0, 1)
    out[#out + 1] = string.format("%g %g %d %s", m.color.a, copy.color.a, copy.renderQueue, tostring(copy:IsKeywordEnabled("FOG_ON")))
    result = table.concat(out, " ")
  )"),
            "1111 0.25 0.5 3 3/3 truetruetruefalse 3000 2450 5000 truefalse1 0.25,0.5 nil 0.25 1 5000 true");
}

// The first read of a.material clones the shared material, adds " (Instance)" to its name and puts
// the clone into the renderer's first slot. That is why a second read returns the same object and
// a.sharedMaterial now equals it.
TEST_F(MaterialScriptTest, ARendererCopiesSharedMaterialsForItsOwnUse) {
  // Only the clone gets alpha 0.5. The shared material and renderer b, which still uses it, keep
  // alpha 1. The list from a.materials has both slots, and its first entry is the clone made
  // before, not another one.
  EXPECT_EQ(Eval<std::string>(R"(
    local shared = Material.New(Shader.Find("Standard"))
    shared.name = "Skin"
    local a = GameObject.New("a"):AddComponent("MeshRenderer")
    local b = GameObject.New("b"):AddComponent("MeshRenderer")
    a.sharedMaterials = { shared, Material.New(Shader.Find("Diffuse")) }
    b.sharedMaterial = shared
    local own = a.material
    own.color = Color.New(1, 0, 0, 0.5)
    local again = a.material == own                       -- copied once
    local mats = a.materials
    result = string.format("%s %s %g %g %d %s %s", own.name, tostring(again), shared.color.a,
      b.sharedMaterial.color.a, #mats, tostring(mats[1] == own), tostring(a.sharedMaterial == own))
  )"),
            "Skin (Instance) true 1 1 2 true true");
}

TEST_F(MaterialScriptTest, BoundsInWorldSpace) {
  // The mesh spans x -1 to 1, y 0 to 1 and z -1 to 1, so its centre is (0, 0.5, 0) and its size
  // (2, 1, 2). Scale 2 doubles both and the position adds 10 to x, which gives centre (10, 1, 0)
  // and size (4, 2, 4). A trail renderer with nothing to draw has size 0.
  EXPECT_EQ(Eval<std::string>(R"(
    local go = GameObject.New("rock")
    go.transform.position = Vector3.New(10, 0, 0)
    go.transform.localScale = Vector3.New(2, 2, 2)
    local mesh = Mesh.New({ Vector3.New(-1, 0, -1), Vector3.New(1, 0, -1), Vector3.New(0, 1, 1) }, {0, 1, 2})
    go:AddComponent("MeshFilter").sharedMesh = mesh
    local r = go:AddComponent("MeshRenderer")
    local b = r.bounds
    local bare = GameObject.New("bare"):AddComponent("TrailRenderer").bounds
    result = string.format("%g,%g,%g %g,%g,%g %g", b.center.x, b.center.y, b.center.z, b.size.x, b.size.y, b.size.z,
      bare.size.x)
  )"),
            "10,1,0 4,2,4 0");
}

TEST(MaterialDecode, TheJsonFormAndItsFaults) {
  Handle<Material> m = Material::Decode(R"({"shader": "Particles/Additive", "color": [1, 0, 0, 0.5],
      "renderQueue": 3100, "colors": {"_TintColor": [0, 1, 0]}, "vectors": {"_Wind": [1, 2, 3, 4]},
      "floats": {"_Cutoff": 0.25}, "keywords": ["SOFT"], "mainTextureOffset": [0.5, 0], "mainTextureScale": [2, 2]})",
                                        "fx_fire/fire.mat");
  EXPECT_EQ(m->shader()->name(), "Particles/Additive");
  EXPECT_EQ(m->color(), Color(1, 0, 0, 0.5f));
  // The JSON gives three numbers here, so alpha falls back to 1.
  EXPECT_EQ(m->GetColor("_TintColor"), Color(0, 1, 0, 1));
  EXPECT_EQ(m->GetVector("_Wind"), Vector4(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(m->renderQueue(), 3100);
  EXPECT_TRUE(m->IsKeywordEnabled("SOFT"));
  EXPECT_EQ(m->mainTextureScale(), Vector2(2, 2));
  // The material is named after the second argument, which also opens the error messages checked
  // below.
  EXPECT_EQ(m->name(), "fx_fire/fire.mat");

  // Each row holds a faulty text and a part of its message. Decoding is stricter than the script
  // setter: a queue of 6000 is refused here, not cut to 5000. An unknown key such as "colour" is
  // an error too, so a misspelt field does not go unnoticed.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"shader": "Nope"})", "no known shader named \"Nope\""},
      {R"({"color": [1, 0]})", "color"},
      {R"({"renderQueue": 6000})", "-1 to 5000"},
      {R"({"floats": {"_X": "a"}})", "_X"},
      {R"({"keywords": [1]})", "keywords[0]"},
      {R"({"colour": [1, 1, 1]})", "colour"},
  };
  for (const auto& [json, error] : bad) {
    SCOPED_TRACE(json);
    try {
      Material::Decode(json, "bad.mat");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      std::string what = e.what();
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the file's name.
      EXPECT_EQ(what.rfind("bad.mat", 0), 0u) << what;
      EXPECT_NE(what.find(error), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace lt::test
