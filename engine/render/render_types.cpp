// The render types, registered in base-before-derived order.
#include "engine/render/render_types.h"

#include <string>

#include "engine/assets/template.h"

namespace lt {

namespace {
// Wraps a typed getter and setter pair as an untyped asset slot on component type C. The casts are
// unchecked, so the setter must be given a C component and an asset of type A, the types the slot
// is registered with. A null asset pointer stays null through the cast.
template <class C, class A>
void Slot(const char* field, A* (C::*get)() const, void (C::*set)(Handle<A>)) {
  AddAssetSlot(
      C::StaticType,
      {field, A::StaticType, [get](const Component& c) { return Handle<Asset>((static_cast<const C&>(c).*get)()); },
       [set](Component& c, Handle<Asset> a) { (static_cast<C&>(c).*set)(Handle<A>(static_cast<A*>(a.get()))); }});
}

// Slot can't serve here because the renderer's material accessors take an index; the lambdas
// capture it by value, so each slot keeps its own.
void MaterialSlot(std::string field, size_t index) {
  AddAssetSlot(
      Renderer::StaticType,
      {std::move(field), Material::StaticType,
       [index](const Component& c) { return Handle<Asset>(static_cast<const Renderer&>(c).SharedMaterialAt(index)); },
       [index](Component& c, Handle<Asset> a) {
         static_cast<Renderer&>(c).SetSharedMaterialAt(index, Handle<Material>(static_cast<Material*>(a.get())));
       }});
}
}  // namespace

void RegisterRenderTypes() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a second call returns at once and no type, slot or loader is
  // added twice.
  done = true;
  RegisterAssetTypes();
  TypeBuilder<Mesh>("Mesh", Asset::StaticType);
  TypeBuilder<Shader>("Shader", Asset::StaticType);
  TypeBuilder<Material>("Material", Asset::StaticType);

  TypeBuilder<MeshFilter>("MeshFilter", Component::StaticType).Factory();
  Slot("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh);

  TypeBuilder<Renderer> renderer("Renderer", Component::StaticType);
  TypeInfo& r = const_cast<TypeInfo&>(renderer.info());
  // `enabled` is reached through accessors rather than a data member pointer as the Field calls
  // use, so its entry is built by hand. This needs the type info writable, hence the cast.
  r.fields.push_back(
      {"enabled", FieldKind::Bool,
       [](const Object& o) { return FieldValue(static_cast<const Renderer&>(o).enabled()); },
       [](Object& o, const FieldValue& v) { static_cast<Renderer&>(o).set_enabled(FieldAsBool(v, "enabled")); }});
  renderer.Field("sortingLayerName", &Renderer::sortingLayerName).Field("sortingOrder", &Renderer::sortingOrder);
  // This slot and "sharedMaterials[0]" both address index 0, so a material set through one is read
  // back through the other.
  MaterialSlot("sharedMaterial", 0);
  for (int i = 0; i < kTemplateMaterialSlots; ++i) MaterialSlot("sharedMaterials[" + std::to_string(i) + "]", i);

  TypeBuilder<MeshRenderer>("MeshRenderer", Renderer::StaticType).Factory();
  TypeBuilder<SkinnedMeshRenderer>("SkinnedMeshRenderer", Renderer::StaticType).Factory();
  // The skinned renderer holds its mesh itself instead of using a MeshFilter, so it needs a slot
  // of its own under the same field name.
  Slot("sharedMesh", &SkinnedMeshRenderer::sharedMesh, &SkinnedMeshRenderer::set_sharedMesh);
  TypeBuilder<ParticleSystemRenderer>("ParticleSystemRenderer", Renderer::StaticType).Factory();
  TypeBuilder<TrailRenderer>("TrailRenderer", Renderer::StaticType)
      .Factory()
      .Field("startWidth", &TrailRenderer::startWidth)
      .Field("endWidth", &TrailRenderer::endWidth)
      .Field("time", &TrailRenderer::time)
      .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .Field("autodestruct", &TrailRenderer::autodestruct)
      .Field("emitting", &TrailRenderer::emitting);

  // Only the settings are registered. State, clock and emission flag stay out, so these fields
  // can't carry a half-played system.
  TypeBuilder<ParticleSystem>("ParticleSystem", Component::StaticType)
      .Factory()
      .Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("startDelay", &ParticleSystem::startDelay)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed)
      .Field("scalingMode", &ParticleSystem::scalingMode)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("shapeEnabled", &ParticleSystem::shapeEnabled)
      .Field("shapeType", &ParticleSystem::shapeType)
      .Field("shapeScale", &ParticleSystem::shapeScale);

  TypeBuilder<CurveAnimation>("CurveAnimation", Behaviour::StaticType)
      .Factory()
      .Field("duration", &CurveAnimation::duration)
      .Field("loop", &CurveAnimation::loop)
      .Field("from", &CurveAnimation::from)
      .Field("to", &CurveAnimation::to)
      .Field("easeInOut", &CurveAnimation::easeInOut)
      .Field("animateScale", &CurveAnimation::animateScale);

  // Each loader turns a bundle and a name into a generic asset handle for its type. Shaders get
  // none here: they are looked up by name with Shader::Find.
  AddBundleAssetLoader(Mesh::StaticType,
                       [](const Bundle& b, const std::string& n) { return Handle<Asset>(LoadAsset<Mesh>(b, n)); });
  AddBundleAssetLoader(Material::StaticType,
                       [](const Bundle& b, const std::string& n) { return Handle<Asset>(LoadAsset<Material>(b, n)); });
}

}  // namespace lt
