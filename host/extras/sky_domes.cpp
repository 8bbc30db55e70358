/*
 * Draws a dome mesh at the world origin every frame with a material of its own. OnEnable resolves
 * the mesh and builds the material from the shader and texture the derived dome supplies, Update
 * lets the derived class refresh the material and then submits the mesh, and OnDisable destroys
 * the material. Mesh and shader are looked up only in OnEnable, so replacing either takes effect
 * after the component is switched off and on.
 */
#include "host/extras/sky_domes.h"

#include "engine/core/type_registry.h"
#include "engine/math/bounds.h"
#include "engine/render/graphics.h"
#include "engine/render/render_types.h"

namespace lt {

namespace {
constexpr float kNeverCulled = 2e9f;
}

void SkyDomeBase::OnEnable() {
  _mesh = nullptr;
  if (SkyDome && SkyDome->alive()) {
    if (MeshFilter* filter = SkyDome->GetComponent<MeshFilter>()) _mesh = filter->sharedMesh();
  }
  // The dome is drawn at the origin wherever the camera is, so its bounds are made huge to keep it
  // from being culled. They are set on the filter's shared mesh, not on a copy.
  if (_mesh) _mesh->set_bounds(Bounds(Vector3(0, 0, 0), Vector3(kNeverCulled, kNeverCulled, kNeverCulled)));
  _material = nullptr;
  lt::Shader* shader = DomeShader();
  if (shader && shader->alive()) {
    _material = Material::Create(shader, name());
    _material->set_mainTexture(DomeTexture());
  }
}

void SkyDomeBase::Update() {
  // Without a mesh or a live material nothing is drawn, and nothing is retried here.
  if (!_mesh || !_material || !_material->alive()) return;
  UpdateMaterial(*_material);
  Graphics::DrawMesh(_mesh.get(), Vector3(0, 0, 0), Quaternion::identity(), _material.get(), 0);
}

void SkyDomeBase::OnDisable() {
  if (_material) {
    // Only the material is destroyed, because it was created here; the mesh belongs to the dome
    // object's filter.
    Destroy(_material.get());
    _material = nullptr;
  }
}

void Cloud::UpdateMaterial(Material& m) {
  m.SetInt("_TexTiling", CloudTextureTiling);
  m.SetFloat("_AlphaSaturation", AlphaSaturation);
  m.SetFloat("_RotateSpeed", RotateSpeed);
  m.SetColor("_SkyColor", SkyColor);
  // With the keyword off the light values are not sent; they are all sent again on the first
  // update after it is switched on.
  if (!EnableLightColor) {
    m.DisableKeyword("LIGHT_COLOR");
    return;
  }
  m.EnableKeyword("LIGHT_COLOR");
  m.SetColor("_LightColor", LightColor);
  m.SetFloat("_LightStep", LightStep);
  m.SetFloat("_LightStrength", LightStrength);
  if (LightTransform && LightTransform->alive()) {
    Vector3 f = LightTransform->forward();
    // The forward vector is negated to point back towards the light: a light facing (0, -1, 0)
    // gives (0, 1, 0). Without a live transform the material keeps its last direction.
    m.SetVector("_LightDir", Vector4(-f.x, -f.y, -f.z, 0));
  }
}

void SkyDomeBase::Register() {
  // No fields of its own: each dome declares the shared ones in its own order.
  TypeBuilder<SkyDomeBase>("SkyDomeBase", Behaviour::StaticType);
}

void BackgroundDome::Register() {
  TypeBuilder<BackgroundDome>("BackgroundDome", SkyDomeBase::StaticType)
      .Factory()
      .Field("SkyDome", &BackgroundDome::SkyDome)
      .Field("Shader", &BackgroundDome::Shader)
      .Field("texture", &BackgroundDome::texture)
      .Field("DrawLayer", &BackgroundDome::DrawLayer);
}

void Cloud::Register() {
  TypeBuilder<Cloud>("Cloud", SkyDomeBase::StaticType)
      .Factory()
      .Field("SkyDome", &Cloud::SkyDome)
      .Field("CloudShader", &Cloud::CloudShader)
      .Field("CloudTexture", &Cloud::CloudTexture)
      .Field("CloudTextureTiling", &Cloud::CloudTextureTiling)
      .Field("AlphaSaturation", &Cloud::AlphaSaturation)
      .Field("RotateSpeed", &Cloud::RotateSpeed)
      .Field("SkyColor", &Cloud::SkyColor)
      .Field("EnableLightColor", &Cloud::EnableLightColor)
      .Field("LightColor", &Cloud::LightColor)
      .Field("LightStep", &Cloud::LightStep)
      .Field("LightStrength", &Cloud::LightStrength)
      .Field("LightTransform", &Cloud::LightTransform)
      .Field("DrawLayer", &Cloud::DrawLayer);
}

}  // namespace lt
