// The two domes drawn round the camera: BackgroundDome (a textured backdrop) and Cloud (a
// rotating cloud layer). Each takes the mesh of its SkyDome object's mesh filter when it is
// switched on, widens the mesh's bounds to a box of 2e9 a side round the origin so that it is
// never culled, and makes its own material from its shader with its texture as the main
// texture. Each frame, with both a mesh and a material, it updates the material and draws the
// mesh with Graphics.DrawMesh at the origin, unrotated, on layer 0. Switching it off destroys
// the material. A dome without a SkyDome object, a mesh filter, a mesh or a shader draws
// nothing.
//
// Cloud's material gets "_TexTiling" (an integer), "_AlphaSaturation", "_RotateSpeed" and
// "_SkyColor"; with EnableLightColor also the keyword "LIGHT_COLOR", "_LightColor",
// "_LightStep", "_LightStrength" and, with a LightTransform, "_LightDir" (the way the light
// shines from: minus the transform's forward, w 0); without it the keyword is off.
#pragma once

#include "engine/assets/texture.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

// What both domes share: the mesh taken from SkyDome, the material and the draw.
class SkyDomeBase : public Behaviour {
  LT_OBJECT(SkyDomeBase)
 public:
  Handle<GameObject> SkyDome;
  int DrawLayer = 0;  // kept for the scene; the draws go to layer 0
  Handle<Mesh> _mesh;
  Handle<Material> _material;

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  static void Register();

 protected:
  virtual Shader* DomeShader() const = 0;
  virtual Texture2D* DomeTexture() const = 0;
  virtual void UpdateMaterial(Material&) {}
};

class BackgroundDome : public SkyDomeBase {
  LT_OBJECT(BackgroundDome)
 public:
  Handle<lt::Shader> Shader;
  Handle<Texture2D> texture;
  static void Register();

 protected:
  lt::Shader* DomeShader() const override { return Shader.get(); }
  Texture2D* DomeTexture() const override { return texture.get(); }
};

class Cloud : public SkyDomeBase {
  LT_OBJECT(Cloud)
 public:
  Handle<Shader> CloudShader;
  Handle<Texture2D> CloudTexture;
  int32_t CloudTextureTiling = 1;
  float AlphaSaturation = 1.5f;
  float RotateSpeed = 0.5f;
  Color SkyColor{1, 1, 1, 1};
  bool EnableLightColor = false;
  Color LightColor{0.8f, 1, 1, 1};
  float LightStep = 0.002f;
  float LightStrength = 0.4f;
  Handle<Transform> LightTransform;
  static void Register();

 protected:
  lt::Shader* DomeShader() const override { return CloudShader.get(); }
  Texture2D* DomeTexture() const override { return CloudTexture.get(); }
  void UpdateMaterial(Material& m) override;
};

}  // namespace lt
