/*
 * Applies colours, render queues, scales and a sorting layer by walking the renderers or effects
 * found under an object. The operations given an object pass it through Need first, so a missing
 * one throws before anything is changed; InitTerrain finds its own object and does nothing without
 * it.
 */
#include "host/script/helper_render.h"

#include <stdexcept>
#include <string>

#include "engine/render/render_types.h"
#include "engine/scene/game_object.h"

namespace lt::helper_render {

namespace {
GameObject* Need(GameObject* obj) {
  if (!obj || !obj->alive()) throw std::invalid_argument("obj is missing");
  return obj;
}

// Keeps colour changes to meshes: particle and trail renderers under the same object fail both
// casts and are skipped.
bool IsModelRenderer(const Renderer* r) {
  return dynamic_cast<const MeshRenderer*>(r) || dynamic_cast<const SkinnedMeshRenderer*>(r);
}
}  // namespace

void SetModelColor(GameObject* obj, float r, float g, float b, float a) {
  for (Renderer* ren : Need(obj)->GetComponentsInChildren<Renderer>(false)) {
    if (!IsModelRenderer(ren)) continue;
    for (Material* m : ren->materials())
      if (m) m->set_color({r, g, b, a});
  }
}

void SetModelColorEx(GameObject* obj, float r, float g, float b, float a) {
  for (Renderer* ren : Need(obj)->GetComponentsInChildren<Renderer>(false)) {
    if (!IsModelRenderer(ren)) continue;
    std::vector<Material*> mats = ren->materials();
    // The empty test must come first, since back() on an empty vector is undefined.
    if (!mats.empty() && mats.back()) mats.back()->set_color({r, g, b, a});
  }
}

void SetObjectRenderQueue(GameObject* obj, int nRenderQueue) {
  for (Renderer* ren : Need(obj)->GetComponentsInChildren<Renderer>(false))
    for (Material* m : ren->materials())
      if (m) m->set_renderQueue(nRenderQueue);
}

void SetParticleScale(GameObject* obj, float fScale) {
  Need(obj);
  for (ParticleSystem* ps : obj->GetComponentsInChildren<ParticleSystem>(true)) {
    // Multiplies the current value, so calls accumulate: scaling by 2 twice gives 4 times the
    // size.
    if (ps->scalingMode == ParticleSystemScalingMode::Local) ps->startSize *= fScale;
    if (ps->shapeEnabled && ps->shapeType == ParticleSystemShapeType::Box) ps->shapeScale = ps->shapeScale * fScale;
  }
  for (TrailRenderer* t : obj->GetComponentsInChildren<TrailRenderer>(true)) {
    t->startWidth *= fScale;
    t->endWidth *= fScale;
  }
}

void InitTerrain() {
  GameObject* cj = GameObject::Find("CJ");
  if (!cj) return;
  for (Renderer* ren : cj->GetComponentsInChildren<Renderer>(false)) ren->sortingLayerName = "Terrain";
}

}  // namespace lt::helper_render
