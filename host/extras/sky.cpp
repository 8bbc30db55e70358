/*
 * Keeps a gradient skybox up to date from plain settings. The gradient methods only copy keys, set
 * the blend state and raise dirty flags; the work happens in the next Update, which secures the
 * material, then the textures, then pushes the values and keywords. That order matters, because
 * SetMaterialValues dereferences the material and hands it the textures. OnDisable drops the
 * material, and a later Update builds it again.
 */
#include "host/extras/sky.h"

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/render/graphics.h"

namespace lt {

namespace {

// The smallest positive float, so "not below it" means above zero: 0 and negative values switch a
// layer off, however faint a positive value may be.
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
constexpr const char* kWarnNoShader = "【渐变天空盒】无法创建天空盒材质，天空盒已关闭";
constexpr const char* kWarnNullGradient = "【渐变天空盒】Gradient为null";
constexpr const char* kWarnNotBlending = "【渐变天空盒】没有在blending状态";

Handle<Gradient> DefaultSkyGradient() {
  return Gradient::Create({{Color(0.94f, 0.97f, 0.83f, 1), 0.0f}, {Color(0.35f, 0.45f, 0.62f, 1), 1.0f}},
                          {{1.0f, 0.0f}, {1.0f, 1.0f}});
}

// Sets one keyword of the pair and clears the other, so the two are not left on together after a
// change.
void Switch(Material& m, bool on, const char* onKeyword, const char* offKeyword) {
  if (on) {
    m.EnableKeyword(onKeyword);
    m.DisableKeyword(offKeyword);
  } else {
    m.EnableKeyword(offKeyword);
    m.DisableKeyword(onKeyword);
  }
}

}  // namespace

// Both gradients exist from construction on, and the methods below copy keys into them instead of
// replacing the handles; this is why they are dereferenced without a null check.
Sky::Sky() : SkyGradient(DefaultSkyGradient()), _blendGradient(Gradient::Create()) {}

void Sky::SetGradient(Gradient* gradient) {
  if (!gradient) {
    Debug::LogWarning(kWarnNullGradient);
    return;
  }
  SkyGradient->CopyFrom(*gradient);
  _tex0Dirty = true;
}

void Sky::StartBlending(Gradient* gradient) {
  if (!gradient) {
    Debug::LogWarning(kWarnNullGradient);
    return;
  }
  // The keys are copied, so later edits to the caller's gradient do not reach the blend.
  _blendGradient->CopyFrom(*gradient);
  _blendFactor = 0;
  isBlending = true;
  _tex1Dirty = true;
}

void Sky::UpdateBlending(float factor) {
  if (!isBlending) {
    Debug::LogWarning(kWarnNotBlending);
    return;
  }
  _blendFactor = factor;
}

// Makes the blend target the main gradient, whatever factor was reached. The next Update resamples
// _tex0 and turns BLEND_ON off together, so the material gets both changes in one step.
void Sky::StopBlending() {
  if (!isBlending) {
    Debug::LogWarning(kWarnNotBlending);
    return;
  }
  SkyGradient->CopyFrom(*_blendGradient);
  isBlending = false;
  _tex0Dirty = true;
}

void Sky::KeepTexture(Handle<Texture2D>& tex, bool& dirty, const Gradient& g, const char* name) {
  // Sizes outside the enumeration still make a texture a renderer could take.
  const int n = std::clamp(static_cast<int>(TextureSize), 1, 1024);
  bool made = false;
  // Only the height is compared, since the width is 1 for every texture made here.
  if (!tex || tex->height() != n) {
    tex = Texture2D::Create(1, n, TextureFormat::RGB24, name);
    tex->set_wrapMode(TextureWrapMode::Clamp);
    tex->set_filterMode(FilterMode::Bilinear);
    tex->set_anisoLevel(1);
    made = true;
  }
  // A new texture has to be filled even when the flag is down, for example after TextureSize
  // changes from 32 to 64.
  if (!made && !dirty) return;
  // Spreads the texels over the whole gradient, both ends included: with n = 32, texel 0 samples t
  // = 0 and texel 31 samples 31 / 31 = 1.
  for (int i = 0; i < n; ++i) {
    // A one-texel texture holds the gradient's start (i / (N - 1) has no value there).
    float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    tex->SetPixel(0, i, g.Evaluate(t));
  }
  tex->Apply();
  dirty = false;
}

void Sky::SetMaterialValues() {
  Material& m = *_material;
  m.SetTexture("_MainTex", _tex0.get());
  m.SetFloat("_Stretch", Stretch);
  m.SetFloat("_Exposure", Exposure);

  // The sun layer depends on the colour's luminance; alpha plays no part. The default colour gives
  // 0.299 * 0.51 + 0.587 * 0.32 + 0.114 * 0.03, about 0.34, so the sun is on, while black turns it
  // off.
  const float grey = 0.299f * SunColor.r + 0.587f * SunColor.g + 0.114f * SunColor.b;
  const bool sun = !(grey < kSmallest);
  Switch(m, sun, "SUN_ON", "SUN_OFF");
  if (sun) {
    m.SetColor("_SunColor", SunColor);
    m.SetFloat("_SunOffset", SunOffset);
  }

  const bool moon = !(MoonAlpha < kSmallest);
  Switch(m, moon, "MOON_ON", "MOON_OFF");
  if (moon) {
    m.SetTexture("_MoonTex", MoonTex.get());
    Vector3 dir = Quaternion::Euler(MoonRotX, MoonRotY, 0) * Vector3::forward();
    // The fourth component runs against MoonSize: size 0 gives 8, size 1 gives 0.5, and the
    // default 0.8 gives 8 - 7.5 * 0.8 = 2.
    m.SetVector("_MoonDirSize", Vector4(dir.x, dir.y, dir.z, Mathf::Lerp(8.0f, 0.5f, MoonSize)));
    m.SetFloat("_MoonAlpha", MoonAlpha);
  }

  const bool space = !(SpaceAlpha < kSmallest);
  Switch(m, space, "SPACE_ON", "SPACE_OFF");
  if (space) {
    m.SetTexture("_SpaceTex", SpaceTex.get());
    m.SetMatrix("_SpaceTrans",
                Matrix4x4::TRS(Vector3(0, 0, 0), Quaternion::Euler(SpaceRotX, SpaceRotY, SpaceRotZ), Vector3(1, 1, 1)));
    m.SetFloat("_SpaceAlpha", SpaceAlpha);
  }

  if (!isBlending) {
    m.DisableKeyword("BLEND_ON");
  } else {
    m.EnableKeyword("BLEND_ON");
    m.SetTexture("_BlendTex", _tex1.get());
    m.SetFloat("_BlendFactor", _blendFactor);
  }
}

void Sky::Update() {
  // The handle can be set while its material has already been destroyed, so both are tested before
  // reuse.
  if (!_material || !_material->alive()) {
    _material = nullptr;
    if (!SkyboxShader || !SkyboxShader->alive()) {
      Debug::LogWarning(kWarnNoShader);
      set_enabled(false);
      return;
    }
    _material = Material::Create(SkyboxShader.get(), "Sky");
  }
  // Set again on every update, so a skybox assigned elsewhere is replaced while this component
  // runs.
  RenderSettings::set_skybox(_material);
  KeepTexture(_tex0, _tex0Dirty, *SkyGradient, "SkyGradient");
  if (isBlending) KeepTexture(_tex1, _tex1Dirty, *_blendGradient, "SkyBlendGradient");
  SetMaterialValues();
}

void Sky::OnDisable() {
  if (_material) {
    // Clears the scene's skybox only if it is still this material, leaving one set by someone else
    // in place, and does so before the material is destroyed.
    if (RenderSettings::skybox() == _material.get()) RenderSettings::set_skybox(nullptr);
    Destroy(_material.get());
    _material = nullptr;
  }
  // The textures themselves are kept; the flags make the next use resample them, which also picks
  // up keys edited while the component was off.
  _tex0Dirty = true;
  _tex1Dirty = true;
}

void Sky::Register() {
  RegisterGradientType();
  TypeBuilder<Sky>("Sky", Behaviour::StaticType)
      .Factory()
      .Field("SkyboxShader", &Sky::SkyboxShader)
      .Field("TextureSize", &Sky::TextureSize)
      .Field("SunColor", &Sky::SunColor)
      .Field("SunOffset", &Sky::SunOffset)
      .Field("MoonTex", &Sky::MoonTex)
      .Field("MoonRotX", &Sky::MoonRotX)
      .Field("MoonRotY", &Sky::MoonRotY)
      .Field("MoonSize", &Sky::MoonSize)
      .Field("MoonAlpha", &Sky::MoonAlpha)
      .Field("SpaceTex", &Sky::SpaceTex)
      .Field("SpaceRotX", &Sky::SpaceRotX)
      .Field("SpaceRotY", &Sky::SpaceRotY)
      .Field("SpaceRotZ", &Sky::SpaceRotZ)
      .Field("SpaceAlpha", &Sky::SpaceAlpha)
      .Field("Stretch", &Sky::Stretch)
      .Field("Exposure", &Sky::Exposure);
}

}  // namespace lt
