// Sky: a gradient skybox with sun, moon and star layers, and blending from one gradient to
// another. The gradient is sampled into a 1 x N texture (N = TextureSize) that the skybox
// material reads as "_MainTex"; the layers are switched by keywords and fed by vectors.
//
// Each frame (Update): the material is made from SkyboxShader when missing (without a shader
// the component warns and switches itself off) and set as the scene's skybox; the gradient
// texture is remade when missing or of another height and resampled when made or dirty (and
// only then: an unchanged sky writes no pixel); then the material's values and keywords are
// set. While blending, a second texture is kept the same way from the blend gradient and
// "BLEND_ON" is on. Switching the component off destroys the material and marks both
// textures dirty.
//
// Changing the gradient through SetGradient, StartBlending or StopBlending marks the texture
// it feeds dirty, so new keys always reach the samples. A script that edits the keys of
// SkyGradient in place sets _tex0Dirty (or calls SetGradient) to have them resampled.
#pragma once

#include "engine/assets/texture.h"
#include "engine/render/gradient.h"
#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace lt {

enum class EnumTextureSize : int {
  _32x1 = 32,
  _64x1 = 64,
  _128x1 = 128,
  _256x1 = 256,
  _512x1 = 512,
  _1024x1 = 1024,
};

class Sky : public Behaviour {
  LT_OBJECT(Sky)
 public:
  Sky();

  // Settings, in their declared order.
  Handle<Shader> SkyboxShader;
  Handle<Gradient> SkyGradient;  // never null
  EnumTextureSize TextureSize = EnumTextureSize::_32x1;
  Color SunColor{0.51f, 0.32f, 0.03f, 1};
  float SunOffset = 0;
  Handle<Texture2D> MoonTex;
  float MoonRotX = 45;
  float MoonRotY = 0;
  float MoonSize = 0.8f;
  float MoonAlpha = 0;
  Handle<Texture2D> SpaceTex;  // a cube map on a real renderer; any texture here
  float SpaceRotX = 0;
  float SpaceRotY = 0;
  float SpaceRotZ = 0;
  float SpaceAlpha = 0;
  float Stretch = 16;
  float Exposure = 1;

  // State (not saved with the scene).
  bool isBlending = false;
  float _blendFactor = 0;
  Handle<Gradient> _blendGradient;  // never null
  Handle<Material> _material;
  Handle<Texture2D> _tex0, _tex1;
  bool _tex0Dirty = true;
  bool _tex1Dirty = true;

  void SetGradient(Gradient* gradient);
  void StartBlending(Gradient* gradient);
  void UpdateBlending(float factor);
  void StopBlending();

  void Update() override;
  void OnDisable() override;
  static void Register();

 private:
  // Makes `tex` again when missing or of another height, and samples `g` into it when made or
  // dirty. Returns false when the texture cannot be made.
  void KeepTexture(Handle<Texture2D>& tex, bool& dirty, const Gradient& g, const char* name);
  void SetMaterialValues();
};

}  // namespace lt
