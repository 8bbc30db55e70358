/*
 * Keeps a renderer's materials as entries, each a handle plus a flag telling whether the material
 * is the renderer's own. The shared setters clear that flag and the own-material setters raise it,
 * while the non-const getters pass through one step that copies an entry whose flag is still down.
 * World bounds come from a mesh's local box moved by a transform, or shrink to a point when there
 * is no mesh.
 */
#include "engine/render/renderer.h"

#include <algorithm>

#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

Material* Renderer::sharedMaterial() const { return SharedMaterialAt(0); }

void Renderer::set_sharedMaterial(Handle<Material> m) {
  if (!m) {
    materials_.clear();
    return;
  }
  // Only entry 0 changes here; later entries keep both their material and their flag.
  if (materials_.empty()) materials_.emplace_back();
  materials_[0] = {std::move(m), false};
}

std::vector<Material*> Renderer::sharedMaterials() const {
  std::vector<Material*> out;
  out.reserve(materials_.size());
  for (const Entry& e : materials_) out.push_back(e.material.get());
  return out;
}

void Renderer::set_sharedMaterials(std::vector<Handle<Material>> list) {
  materials_.clear();
  for (Handle<Material>& m : list) materials_.push_back({std::move(m), false});
}

Material* Renderer::Own(Entry& e) {
  if (!e.material) return nullptr;
  if (!e.own) {
    Handle<Material> copy = Material::Copy(*e.material);
    std::string n = e.material->name();
    const std::string suffix = " (Instance)";
    // "Stone" becomes "Stone (Instance)", and a name that already ends so is kept. The length test
    // must come first: the unsigned subtraction would wrap for a shorter name.
    if (n.size() < suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) n += suffix;
    copy->set_name(n);
    e = {std::move(copy), true};
  }
  return e.material.get();
}

Material* Renderer::material() { return materials_.empty() ? nullptr : Own(materials_[0]); }

void Renderer::set_material(Handle<Material> m) {
  set_sharedMaterial(std::move(m));
  // Marked as own, the given material is returned by material() without a copy. A null has just
  // emptied the list, hence the check.
  if (!materials_.empty()) materials_[0].own = true;
}

std::vector<Material*> Renderer::materials() {
  std::vector<Material*> out;
  out.reserve(materials_.size());
  for (Entry& e : materials_) out.push_back(Own(e));
  return out;
}

void Renderer::set_materials(std::vector<Handle<Material>> list) {
  set_sharedMaterials(std::move(list));
  for (Entry& e : materials_) e.own = true;
}

Material* Renderer::SharedMaterialAt(size_t index) const {
  return index < materials_.size() ? materials_[index].material.get() : nullptr;
}

void Renderer::SetSharedMaterialAt(size_t index, Handle<Material> m) {
  if (index >= materials_.size()) {
    if (!m) return;
    // Setting index 3 in a list of one gives four entries, with 1 and 2 missing.
    materials_.resize(index + 1);
  }
  materials_[index] = {std::move(m), false};
}

Bounds TransformBounds(const Transform* t, const Bounds& local) {
  Vector3 lo = local.min(), hi = local.max();
  Bounds out;
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: 5 (binary 101) takes hi.x, lo.y, hi.z.
    Vector3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    Vector3 w = t ? t->TransformPoint(c) : c;
    if (first) {
      out = Bounds(w, Vector3());
      first = false;
    } else {
      out.Encapsulate(w);
    }
  }
  return out;
}

Bounds Renderer::bounds() const {
  const Transform* t = gameObject() ? gameObject()->transform() : nullptr;
  if (Mesh* m = BoundsMesh()) return TransformBounds(t, m->bounds());
  return Bounds(t ? t->position() : Vector3(), Vector3());
}

bool Renderer::isVisible() const { return enabled_ && gameObject() && gameObject()->activeInHierarchy(); }

Mesh* MeshRenderer::BoundsMesh() const {
  MeshFilter* f = gameObject() ? gameObject()->GetComponent<MeshFilter>() : nullptr;
  return f ? f->sharedMesh() : nullptr;
}

std::vector<Transform*> SkinnedMeshRenderer::bones() const {
  std::vector<Transform*> out;
  for (const Handle<Transform>& b : bones_) out.push_back(b.get());
  return out;
}

Bounds SkinnedMeshRenderer::bounds() const {
  const Transform* t = root_bone_ ? root_bone_.get() : (gameObject() ? gameObject()->transform() : nullptr);
  if (mesh_) return TransformBounds(t, mesh_->bounds());
  return Bounds(t ? t->position() : Vector3(), Vector3());
}

void TrailRenderer::set_widthMultiplier(float m) {
  if (startWidth != 0.0f) {
    // Must run before startWidth changes, since it needs the old ratio: widths 2 and 1 with m = 4
    // become 4 and 2. A zero start width has no ratio, so endWidth then stays as it is.
    endWidth = endWidth / startWidth * m;
    startWidth = m;
  } else {
    startWidth = m;
  }
}

}  // namespace lt
