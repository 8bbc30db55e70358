// Renderers: the components that would draw an object, kept as data. A renderer holds a list
// of materials (entries may be missing: null, or a material since destroyed), a sorting layer
// and order, and reports world-space bounds.
//
// Shared and own materials, as on the usual engines: `sharedMaterials` are the assets the
// renderer points at, possibly shared with other renderers; reading `materials` (or
// `material`) first replaces each shared entry by a copy of its own, named "<name> (Instance)",
// so that changing what it gives leaves other users of the shared material alone. A copy is
// made once per entry; setting shared materials again starts over. Missing entries stay missing.
//
// Bounds: the mesh's bounds (the filter's for a MeshRenderer, the sharedMesh's for a skinned
// one) carried to world space through the transform (the box around the eight moved
// corners); a renderer without a mesh reports a box of size zero at its position.
#pragma once

#include <string>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"

namespace lt {

class Renderer : public Component {
  LT_OBJECT(Renderer)
 public:
  bool enabled() const override { return enabled_; }
  void set_enabled(bool e) { enabled_ = e; }

  // The first entry (null when there is none or it is missing).
  Material* sharedMaterial() const;
  // Replaces the first entry (adds one to an empty list); null empties the list.
  void set_sharedMaterial(Handle<Material> m);
  // Every entry; missing ones as null.
  std::vector<Material*> sharedMaterials() const;
  void set_sharedMaterials(std::vector<Handle<Material>> list);
  // The renderer's own copies (see the file comment).
  Material* material();
  void set_material(Handle<Material> m);
  std::vector<Material*> materials();
  void set_materials(std::vector<Handle<Material>> list);
  // The entry at `index`, or null (the template slots use it).
  Material* SharedMaterialAt(size_t index) const;
  // Sets entry `index`, growing the list with missing entries; a null beyond the end adds nothing.
  void SetSharedMaterialAt(size_t index, Handle<Material> m);
  size_t materialCount() const { return materials_.size(); }

  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  virtual Bounds bounds() const;
  bool isVisible() const;

 protected:
  // The mesh the bounds come from (none for renderers without one).
  virtual Mesh* BoundsMesh() const { return nullptr; }

 private:
  struct Entry {
    Handle<Material> material;
    bool own = false;  // a copy made for this renderer
  };
  Material* Own(Entry& e);
  std::vector<Entry> materials_;
  bool enabled_ = true;
};

class MeshRenderer : public Renderer {
  LT_OBJECT(MeshRenderer)
 protected:
  Mesh* BoundsMesh() const override;
};

class SkinnedMeshRenderer : public Renderer {
  LT_OBJECT(SkinnedMeshRenderer)
 public:
  Mesh* sharedMesh() const { return mesh_.get(); }
  void set_sharedMesh(Handle<Mesh> m) { mesh_ = std::move(m); }
  std::vector<Transform*> bones() const;
  void set_bones(std::vector<Handle<Transform>> b) { bones_ = std::move(b); }
  Transform* rootBone() const { return root_bone_.get(); }
  void set_rootBone(Handle<Transform> t) { root_bone_ = std::move(t); }
  Bounds bounds() const override;

 protected:
  Mesh* BoundsMesh() const override { return mesh_.get(); }

 private:
  Handle<Mesh> mesh_;
  std::vector<Handle<Transform>> bones_;
  Handle<Transform> root_bone_;
};

// The renderer of a particle system (its materials and sorting), on the same object.
class ParticleSystemRenderer : public Renderer {
  LT_OBJECT(ParticleSystemRenderer)
};

// A trail behind a moving object: widths at its head and tail and how long its points last.
class TrailRenderer : public Renderer {
  LT_OBJECT(TrailRenderer)
 public:
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float time = 5.0f;
  float minVertexDistance = 0.1f;
  bool autodestruct = false;
  bool emitting = true;
  float widthMultiplier() const { return startWidth; }
  // Scales both widths so that the start width becomes `m` (the curve keeps its shape).
  void set_widthMultiplier(float m);
  void Clear() {}
};

// Bounds of `local` (in the space of `t`) carried to world space.
Bounds TransformBounds(const Transform* t, const Bounds& local);

}  // namespace lt
