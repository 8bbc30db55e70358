/*
 * Applies one operation to a group of effect parts. ParticleSystemsBelow() collects handles once,
 * and AnyAlive(), Pause() and Play() work on that list, skipping systems that no longer exist.
 * Scale() and ResetCurves() walk the object's subtree afresh on each call.
 */
#include "host/avatar/effect_parts.h"

#include "engine/render/curve_animation.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_types.h"
#include "engine/render/renderer.h"

namespace lt::effect_parts {

std::vector<Handle<Component>> ParticleSystemsBelow(GameObject* go) {
  std::vector<Handle<Component>> out;
  if (!go) return out;
  for (ParticleSystem* ps : go->GetComponentsInChildren<ParticleSystem>(true)) out.emplace_back(ps);
  return out;
}

// An empty list gives false.
bool AnyAlive(const std::vector<Handle<Component>>& systems) {
  // The cast is unchecked, so the list must hold particle systems only, as ParticleSystemsBelow()
  // builds it.
  for (const Handle<Component>& h : systems)
    if (auto* ps = static_cast<ParticleSystem*>(h.get()); ps && ps->IsAlive()) return true;
  return false;
}

void Pause(const std::vector<Handle<Component>>& systems) {
  for (const Handle<Component>& h : systems)
    if (auto* ps = static_cast<ParticleSystem*>(h.get())) ps->Pause(false);
}

void Play(const std::vector<Handle<Component>>& systems) {
  for (const Handle<Component>& h : systems)
    if (auto* ps = static_cast<ParticleSystem*>(h.get())) ps->Play(false);
}

void Scale(GameObject* go, float f) {
  if (!go) return;
  for (ParticleSystem* ps : go->GetComponentsInChildren<ParticleSystem>(true)) {
    // The factor multiplies the current values, so a scale of 2 is undone by a later 0.5.
    ps->startSize *= f;
    if (ps->shapeEnabled && ps->shapeType == ParticleSystemShapeType::Box) ps->shapeScale = ps->shapeScale * f;
  }
  for (TrailRenderer* tr : go->GetComponentsInChildren<TrailRenderer>(true)) {
    tr->startWidth *= f;
    tr->endWidth *= f;
  }
}

void ResetCurves(GameObject* go) {
  if (go) ResetCurveAnimations(go);
}

void RegisterTypes() { RegisterRenderTypes(); }

}  // namespace lt::effect_parts
