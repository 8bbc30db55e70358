// The sky, the two domes and the scrolling texture seen by scripts through the real lanthorn,
// stepped with a fixed delta: gradients and their keys, the 1 x N gradient texture and its
// samples, the layers' keywords and vectors, blending (and its warnings), the domes' recorded
// draws and cloud values, and the scrolling offset. Every rule prints "ok <rule>" or
// "FAIL <rule>".
#include <string>
#include <vector>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Both tests write a Main.lua through this fixture and then call Run. The script does its own
// checking and prints one line per rule, so the C++ side only has to look at the exit code and
// search the text. A new test must write Main.lua before calling Run, since Run itself writes only
// the SceneManager module.
class SkyRunTest : public RunFixture {
 protected:
  // Writes a SceneManager module that returns an empty table, then starts the host on the
  // fixture's script and persistent folders. The frame count is a hard end to the run: a script
  // that needs more frames than this is cut off before it can print "done".
  RunResult Run(int frames) {
    Script("SceneManager.lua", "return {}");
    // The fixed delta makes every frame worth 0.0333 seconds whatever the speed of the machine, so
    // a script can turn frames into time. The scrolling check depends on it: 12 frames at speed
    // 0.3 are 12 x 0.0333 x 0.3, about 0.12 of a texture.
    return Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(), "--fps",
                     "0", "--fixed-delta", "0.0333", "--frames", std::to_string(frames)});
  }
};

// Shared by the scripts: the check line and tolerant comparisons.
const char* kCheck = R"lua(
  function check(name, ok) print((ok and "ok " or "FAIL ") .. name) end
  function near(a, b, e) return math.abs(a - b) <= (e or 1e-4) end
  function sameColor(c, r, g, b, e) return near(c.r, r, e) and near(c.g, g, e) and near(c.b, b, e) end
  function on(m, k) return m:IsKeywordEnabled(k) end
  -- Runs the steps of `steps` three frames apart (the components added or changed by one step
  -- have run their frames before the next looks), then prints "done".
  function RunSteps(steps)
    local frame = 0
    function Main_Update()
      frame = frame + 1
      if frame % 3 ~= 0 then return end
      local i = frame / 3
      if steps[i] then steps[i]() elseif i == #steps + 1 then print("done") end
    end
  end
)lua";

// The script checks plain gradients and textures at once, then a live sky in six steps. A step
// changes settings and leaves it to the next step to look, because material values and textures
// follow only once the component has run its frames. The order matters: step two keeps the first
// material in m, and step six needs it to prove that switching off and on made another.
// Red_to_blue turns green after StartBlending, so a sky sharing the caller's gradient would fail
// the copy check, and SetGradient later expects that green.
TEST_F(SkyRunTest, GradientsSkyTexturesKeywordsAndBlending) {
  Script("Main.lua", std::string(kCheck) + R"lua(
    local red_to_blue = Gradient.New()
    red_to_blue:SetKeys({GradientColorKey.New(Color.New(1, 0, 0, 1), 0), GradientColorKey.New(Color.New(0, 0, 1, 1), 1)},
                        {GradientAlphaKey.New(1, 0), GradientAlphaKey.New(0, 1)})
    local c = red_to_blue:Evaluate(0.25)
    check("gradient blends colour and alpha apart", sameColor(c, 0.75, 0, 0.25) and near(c.a, 0.75))
    check("gradient clamps its time", sameColor(red_to_blue:Evaluate(-3), 1, 0, 0) and sameColor(red_to_blue:Evaluate(7), 0, 0, 1))
    local unsorted = Gradient.New()
    unsorted.colorKeys = {GradientColorKey.New(Color.New(0, 1, 0, 1), 0.8), GradientColorKey.New(Color.New(1, 1, 1, 1), 0.2)}
    check("keys are kept in time order", near(unsorted.colorKeys[1].time, 0.2) and sameColor(unsorted:Evaluate(0), 1, 1, 1)
      and sameColor(unsorted:Evaluate(1), 0, 1, 0))
    red_to_blue.mode = GradientMode.Fixed
    check("fixed mode takes the next key", sameColor(red_to_blue:Evaluate(0.25), 0, 0, 1))
    red_to_blue.mode = GradientMode.Blend
    local plain = Gradient.New()
    check("a new gradient is white and opaque", sameColor(plain:Evaluate(0.5), 1, 1, 1) and near(plain:Evaluate(0.5).a, 1))

    local tex = Texture2D.New(2, 3, TextureFormat.RGB24)
    tex:SetPixel(1, 2, Color.New(1, 0.5, 0, 0.2))
    local p = tex:GetPixel(1, 2)
    check("runtime texture keeps 8-bit RGB", tex.width == 2 and tex.height == 3 and sameColor(p, 1, 128 / 255, 0, 1e-6)
      and near(p.a, 1))

    -- A sky without a shader warns and switches itself off at its first frame.
    local bare = GameObject.New("bare sky"):AddComponent("Sky")
    local shader = Shader.Find("Skybox/6 Sided")
    local sky = GameObject.New("sky"):AddComponent("Sky")
    check("defaults", sky.TextureSize == 32 and near(sky.SunColor.r, 0.51) and near(sky.SunColor.g, 0.32)
      and near(sky.SunColor.b, 0.03) and near(sky.MoonRotX, 45) and near(sky.MoonSize, 0.8) and near(sky.Stretch, 16)
      and near(sky.Exposure, 1) and sky.MoonAlpha == 0 and sky.SpaceAlpha == 0 and not sky.isBlending)
    check("both textures dirty at start", sky._tex0Dirty and sky._tex1Dirty and sky._tex0 == nil)
    check("default sky gradient", sameColor(sky.SkyGradient:Evaluate(0), 0.94, 0.97, 0.83)
      and sameColor(sky.SkyGradient:Evaluate(1), 0.35, 0.45, 0.62) and near(sky.SkyGradient:Evaluate(1).a, 1))
    sky.SkyboxShader = shader
    local m
    RunSteps({
      function() end,
      function()
        check("the shaderless sky switched itself off", bare.enabled == false and bare._material == nil)
        m = sky._material
        check("material made from the shader and set as skybox", m ~= nil and m.shader == shader and RenderSettings.skybox == m)
        local t = sky._tex0
        check("1 x 32 RGB texture, clamped, bilinear, anisotropy 1", t.width == 1 and t.height == 32
          and t.format == TextureFormat.RGB24 and t.wrapMode == TextureWrapMode.Clamp
          and t.filterMode == FilterMode.Bilinear and t.anisoLevel == 1)
        local e = 0.5 / 255 + 1e-5
        local ok = true
        for i = 0, 31 do
          local want = sky.SkyGradient:Evaluate(i / 31)
          if not sameColor(t:GetPixel(0, i), want.r, want.g, want.b, e) then ok = false end
        end
        check("pixel i holds the gradient at i / (N - 1)", ok and sameColor(t:GetPixel(0, 0), 0.94, 0.97, 0.83, e)
          and sameColor(t:GetPixel(0, 31), 0.35, 0.45, 0.62, e))
        check("texture clean after sampling", sky._tex0Dirty == false)
        check("main texture, stretch, exposure", m:GetTexture("_MainTex") == t and near(m:GetFloat("_Stretch"), 16)
          and near(m:GetFloat("_Exposure"), 1))
        check("sun on", on(m, "SUN_ON") and not on(m, "SUN_OFF") and near(m:GetColor("_SunColor").r, 0.51))
        check("moon off at alpha 0", on(m, "MOON_OFF") and not on(m, "MOON_ON"))
        check("space off at alpha 0", on(m, "SPACE_OFF") and not on(m, "SPACE_ON"))
        check("no blend", not on(m, "BLEND_ON"))
        sky.SunColor = Color.New(0, 0, 0, 1)
        sky.SunOffset = 0.25
        sky.MoonAlpha = 0.5
        sky.MoonRotX = 0
        sky.MoonRotY = 90
        sky.MoonSize = 0.5
        sky.SpaceAlpha = 0.7
        sky.SpaceRotY = 90
        sky.Stretch = 3
        sky.TextureSize = EnumTextureSize._64x1
      end,
      function()
        check("sun off when its grey is zero", on(m, "SUN_OFF") and not on(m, "SUN_ON"))
        local d = m:GetVector("_MoonDirSize")
        check("moon on: direction and size", on(m, "MOON_ON") and not on(m, "MOON_OFF") and near(d.x, 1) and near(d.y, 0)
          and near(d.z, 0) and near(d.w, 4.25) and near(m:GetFloat("_MoonAlpha"), 0.5))
        local s = m:GetMatrix("_SpaceTrans")
        check("space on: rotation only", on(m, "SPACE_ON") and not on(m, "SPACE_OFF") and near(s.m00, 0) and near(s.m02, 1)
          and near(s.m20, -1) and near(s.m11, 1) and near(s.m03, 0) and near(s.m33, 1) and near(m:GetFloat("_SpaceAlpha"), 0.7))
        check("values follow the settings", near(m:GetFloat("_Stretch"), 3))
        check("texture remade at the new size", sky._tex0.height == 64 and m:GetTexture("_MainTex") == sky._tex0)

        -- Blending calls out of turn only warn.
        sky:UpdateBlending(0.5)
        sky:StopBlending()
        sky:StartBlending(nil)
        check("out of turn blending changes nothing", not sky.isBlending and sky._blendFactor == 0)
        sky:StartBlending(red_to_blue)
        check("blending starts at factor 0", sky.isBlending and sky._blendFactor == 0)
        sky:UpdateBlending(0.3)
      end,
      function()
        check("blend on with its texture and factor", on(m, "BLEND_ON") and m:GetTexture("_BlendTex") == sky._tex1
          and near(m:GetFloat("_BlendFactor"), 0.3) and sky._tex1.height == 64 and sameColor(sky._tex1:GetPixel(0, 0), 1, 0, 0))
        red_to_blue:SetKeys({GradientColorKey.New(Color.New(0, 1, 0, 1), 0)}, {GradientAlphaKey.New(1, 0)})
        check("the blend gradient is a copy", sameColor(sky._blendGradient:Evaluate(0), 1, 0, 0))
        sky:StopBlending()
        check("stopping keeps the blend gradient", not sky.isBlending and sameColor(sky.SkyGradient:Evaluate(0), 1, 0, 0))
      end,
      function()
        check("blend off after stopping, sky resampled", not on(m, "BLEND_ON")
          and sameColor(sky._tex0:GetPixel(0, 0), 1, 0, 0, 0.003) and sameColor(sky._tex0:GetPixel(0, 63), 0, 0, 1, 0.003))
        sky:SetGradient(red_to_blue)
        check("SetGradient copies the keys", sameColor(sky.SkyGradient:Evaluate(1), 0, 1, 0))
        sky.enabled = false
        check("switching off drops the material and dirties the textures", sky._material == nil and sky._tex0Dirty
          and sky._tex1Dirty and RenderSettings.skybox == nil)
        sky.enabled = true
      end,
      function()
        check("switched on again: a new material", sky._material ~= nil and sky._material ~= m
          and RenderSettings.skybox == sky._material and sameColor(sky._tex0:GetPixel(0, 63), 0, 1, 0, 0.003))
      end,
    })
  )lua");
  // RunSteps acts on every third call of Main_Update, so the six steps fall on calls 3 to 18 and
  // "done" is printed on call 21. Forty frames leave room for a few more steps: each added step
  // needs three frames, and the "done" line needs three after the last.
  RunResult r = Run(40);
  // Both streams are joined because the rule lines and the console's warnings are searched alike,
  // and the same text is printed whole when an expectation fails.
  const std::string all = r.out + r.err;
  // A zero exit code alone proves little here, as the script prints "FAIL" without changing the
  // code. The searches below carry the actual results.
  EXPECT_EQ(r.code, 0) << all;
  // Finding no "FAIL" does not show that the rules were reached: a step that broke off early would
  // print none either. The exact count that follows closes that gap.
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  // Nine rules are checked while the script loads, then 10, 7, 3, 3 and 1 in steps two to six,
  // which makes 33. Change the number whenever a check is added or removed. The search counts "ok
  // " anywhere in the output, so a rule name containing those three characters would be counted
  // twice.
  EXPECT_EQ(Occurrences(all, "ok "), 33u) << all;
  // "done" is printed by the call after the last step, so it shows that the step list ran to its
  // end within the frame limit.
  EXPECT_NE(all.find("done"), std::string::npos) << all;
  // Only the bare sky can cause this message. The other sky also starts without a shader, but the
  // script assigns SkyboxShader while still loading, before that sky has had its first frame.
  // Moving the assignment into a step would make it warn and switch off too.
  EXPECT_EQ(Occurrences(all, "【渐变天空盒】无法创建天空盒材质，天空盒已关闭"), 1u) << all;
  // The console folds the second of two equal lines into a repeat count.
  EXPECT_NE(all.find("【渐变天空盒】没有在blending状态\n… repeated 1 time"), std::string::npos) << all;
  // Comes from the single StartBlending(nil) in step three. The two calls before it,
  // UpdateBlending and StopBlending, give the same warning one after the other, which is why the
  // expectation above looks for a repeat count. Putting another logged line between those two
  // calls would break that match.
  EXPECT_EQ(Occurrences(all, "【渐变天空盒】Gradient为null"), 1u) << all;
}

// Domes are judged by what they hand to Graphics, read back from recordedDraws by material and
// frame. The steps look at the frame before the current one, whose draws are complete. DrawLayer
// is set to 7, yet the recorded layer is expected to be 0. One dome lacks its mesh object and one
// cloud its shader, to show that neither takes up the other resource. The light is turned 90
// degrees about x, so it points down and its back, the expected _LightDir, is (0, 1, 0).
TEST_F(SkyRunTest, DomesDrawRecordedMeshesAndTexturesScroll) {
  Script("Main.lua", std::string(kCheck) + R"lua(
    local shader = Shader.Find("Unlit/Texture")
    local mesh = Mesh.New({Vector3.New(0, 0, 0), Vector3.New(1, 0, 0), Vector3.New(0, 1, 0)}, {0, 1, 2})
    local domeObject = GameObject.New("dome mesh")
    domeObject:AddComponent("MeshFilter").sharedMesh = mesh
    local tex = Texture2D.New(4, 4)

    -- Components are set up on inactive objects so that they are switched on configured.
    local function Make(kind, setup)
      local go = GameObject.New(kind)
      go:SetActive(false)
      local c = go:AddComponent(kind)
      setup(c)
      go:SetActive(true)
      return c
    end
    local bg = Make("BackgroundDome", function(d) d.SkyDome = domeObject; d.Shader = shader; d.texture = tex; d.DrawLayer = 7 end)
    local light = GameObject.New("light")
    light.transform.rotation = Quaternion.Euler(90, 0, 0)
    local cloud = Make("Cloud", function(d) d.SkyDome = domeObject; d.CloudShader = shader; d.CloudTexture = tex end)
    local noDome = Make("BackgroundDome", function(d) d.Shader = shader end)
    local noShader = Make("Cloud", function(d) d.SkyDome = domeObject end)

    local flowObject = GameObject.New("water")
    local renderer = flowObject:AddComponent("MeshRenderer")
    renderer.material = Material.New(shader)
    local flow = flowObject:AddComponent("UVFlow")
    check("uv flow defaults", near(flow.scrollSpeed, 0.005) and flow.uv_.x == 0 and flow.uv_.y == 0)
    local start

    local function DrawsOf(material, frame)
      local n, last = 0, nil
      for _, d in ipairs(Graphics.recordedDraws) do
        if d.material == material and d.frame == frame then n = n + 1; last = d end
      end
      return n, last
    end

    RunSteps({
      function()
        check("cloud defaults", cloud.CloudTextureTiling == 1 and near(cloud.AlphaSaturation, 1.5) and near(cloud.RotateSpeed, 0.5)
          and sameColor(cloud.SkyColor, 1, 1, 1) and cloud.EnableLightColor == false and sameColor(cloud.LightColor, 0.8, 1, 1)
          and near(cloud.LightStep, 0.002) and near(cloud.LightStrength, 0.4))
        check("dome takes the mesh, never culled", bg._mesh == mesh and near(mesh.bounds.size.x, 2e9, 1)
          and near(mesh.bounds.size.z, 2e9, 1) and near(mesh.bounds.center.y, 0))
        check("dome material from shader and texture", bg._material.shader == shader and bg._material.mainTexture == tex)
        check("missing dome object or shader: nothing taken", noDome._mesh == nil and noShader._material == nil)
        flow.scrollSpeed = 0.3
        start = flow.uv_.x
      end,
      function()
        local frame = Time.frameCount - 1
        local n, d = DrawsOf(bg._material, frame)
        check("background drawn once a frame at the origin on layer 0", n == 1 and d.mesh == mesh and d.layer == 0
          and near(d.position.x, 0) and near(d.position.y, 0) and near(d.rotation.w, 1))
        check("cloud drawn too", (DrawsOf(cloud._material, frame)) == 1)
        local m = cloud._material
        check("cloud values", m:GetInt("_TexTiling") == 1 and near(m:GetFloat("_AlphaSaturation"), 1.5)
          and near(m:GetFloat("_RotateSpeed"), 0.5) and sameColor(m:GetColor("_SkyColor"), 1, 1, 1)
          and not on(m, "LIGHT_COLOR"))
        cloud.CloudTextureTiling = 3
        cloud.EnableLightColor = true
        cloud.LightStrength = 0.9
      end,
      function()
        local m = cloud._material
        check("light colour without a light transform", on(m, "LIGHT_COLOR") and near(m:GetFloat("_LightStrength"), 0.9)
          and sameColor(m:GetColor("_LightColor"), 0.8, 1, 1) and near(m:GetFloat("_LightStep"), 0.002)
          and not m:HasProperty("_LightDir") and m:GetInt("_TexTiling") == 3)
        cloud.LightTransform = light.transform
      end,
      function()
        local dir = cloud._material:GetVector("_LightDir")
        check("light direction is the light's back", near(dir.x, 0) and near(dir.y, 1) and near(dir.z, 0) and dir.w == 0)
        cloud.EnableLightColor = false
        bg.enabled = false
        check("switching a dome off drops its material", bg._material == nil)
      end,
      function()
        check("light colour off again", not on(cloud._material, "LIGHT_COLOR"))
        local frame = Time.frameCount - 1
        local mine = 0
        for _, d in ipairs(Graphics.recordedDraws) do if d.frame == frame then mine = mine + 1 end end
        check("only the cloud draws now", mine == 1)
        local steps = 12
        check("uv offset grows by frame time x speed", near(flow.uv_.x - start, steps * Time.deltaTime * 0.3, 1e-5)
          and flow.uv_.y == 0 and near(renderer.material.mainTextureOffset.x, flow.uv_.x))
      end,
    })
  )lua");
  // Five steps end on call 15 of Main_Update and "done" follows on call 18, so 30 frames are
  // enough. The scrolling check assumes this spacing: its start value is taken on call 3 and
  // compared on call 15, which is where its 12 steps come from. Inserting a step between the two
  // means changing that number as well.
  RunResult r = Run(30);
  // Joined for the same reason as in the first test: one text to search and to show on failure.
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  // As above, this holds trivially for a script that stopped early, so it needs the count below
  // beside it.
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  // One rule is checked while the script loads and 4, 3, 1, 2 and 3 follow in the five steps, 14
  // in all. The helpers Make and DrawsOf print nothing, so only direct calls of check add to the
  // number.
  EXPECT_EQ(Occurrences(all, "ok "), 14u) << all;
  // Without this, a run that ended right after the last check would pass even if the frame limit
  // had nearly been reached. It keeps a margin of three frames behind the final step.
  EXPECT_NE(all.find("done"), std::string::npos) << all;
}

}  // namespace
}  // namespace lt::testing
