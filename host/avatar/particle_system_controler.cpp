/*
 * Runs a spawned effect from creation to removal. Awake() collects its particle systems, and
 * OnEnable() starts a task that calls EndOfFrameStep() to follow the parent and test for the end
 * of life. DestroyImp_() then hands the object back to its pool or destroys it. OnSpawned() and
 * OnDespawned() reset state that a pooled instance would otherwise carry into its next use.
 */
#include "host/avatar/particle_system_controler.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "host/avatar/effect_parts.h"

namespace lt {

void ParticleSystemControler::Awake() {
  m_fAwakeTime = Time::time();
  // Taken once, so particle systems added below the effect later are not seen by the lifetime
  // test, Pause() or Resume().
  ps_ = effect_parts::ParticleSystemsBelow(gameObject());
}

void ParticleSystemControler::OnEnable() {
  // One loop at a time: a loop left over from before a disable/enable pair ends on its own.
  StartTask(EndOfFrameLoop(++loop_generation_));
}

Task ParticleSystemControler::EndOfFrameLoop(unsigned generation) {
  for (;;) {
    co_await EndOfFrame();
    // OnEnable() may have run during the wait: a loop started with generation 1 then finds 2 and
    // ends, so the two do not both step the effect.
    if (generation != loop_generation_ || !alive()) co_return;
    EndOfFrameStep();
  }
}

void ParticleSystemControler::EndOfFrameStep() {
  if (bHasParent) {
    Transform* p = parent_.get();
    if (!p || !p->gameObject() || !p->gameObject()->activeInHierarchy()) {
      DestroyImp_();
      return;
    }
    Transform* t = transform();
    t->set_position(p->position() + Vector3(0.0f, offsetY_, 0.0f));
    if (inherit_rotation_) t->set_rotation(p->rotation());
  }
  if (std::fabs(lifeTime) < 0.01f) {
    if (!effect_parts::AnyAlive(ps_)) DestroyImp_();
  } else if (lifeTime > 0.0f) {
    // With lifeTime 2 and a start at 10, the effect stays at 12.0 and goes at the first step after
    // that.
    if (Time::time() - m_fAwakeTime > lifeTime) DestroyImp_();
  }
}

void ParticleSystemControler::set_Parent(Transform* t) {
  parent_ = Handle<Transform>(t);
  // Kept apart from the handle so that EndOfFrameStep() can tell a parent that has gone, which
  // ends the effect, from having none.
  bHasParent = t != nullptr;
  // This combined rotation lasts until the next EndOfFrameStep(), which sets the parent's rotation
  // alone.
  if (t && inherit_rotation_) transform()->set_rotation(t->rotation() * transform()->rotation());
}

void ParticleSystemControler::DestroyImp_() {
  GameObject* go = gameObject();
  if (!go || !go->alive()) return;
  if (!PoolManager::HasPools()) {
    Debug::Log("测试场景不删除特效 " + go->name());
    return;
  }
  for (const char* name : {"skillfx", "fx"}) {
    SpawnPool* pool = PoolManager::GetPool(name);
    if (pool && pool->IsSpawned(go)) {
      pool->Despawn(go);
      return;
    }
  }
  Destroy(go);
}

void ParticleSystemControler::OnSpawned() {
  // The start time is read only for a positive lifeTime, so only then does a reused instance need
  // it restarted.
  if (lifeTime > 0.0f) m_fAwakeTime = Time::time();
  if (!inherit_rotation_) transform()->set_localRotation(Quaternion::identity());
  creatorASM.reset();
}

void ParticleSystemControler::OnDespawned() {
  // A factor of 2 is undone with 0.5 before the field returns to 1; otherwise the pooled instance
  // would come back enlarged and refuse a new scale.
  if (m_fParticleScale != 1.0f) {
    ApplyScale(1.0f / m_fParticleScale);
    m_fParticleScale = 1.0f;
  }
  parent_.reset();
  bHasParent = false;
  creatorASM.reset();
}

void ParticleSystemControler::SetScale(float f) {
  // Factors within 0.001 of 1 are ignored and leave the field at 1, so a later real scale is still
  // accepted.
  if (f < 0.001f || std::fabs(f - 1.0f) < 0.001f) return;
  if (!gameObject() || !gameObject()->activeInHierarchy()) return;
  if (m_fParticleScale != 1.0f) {
    Debug::LogError("ParticleSystemControler::SetScale 重复设置缩放比例？");
    return;
  }
  m_fParticleScale = f;
  ApplyScale(f);
}

void ParticleSystemControler::ApplyScale(float f) {
  if (GameObject* go = gameObject()) effect_parts::Scale(go, f);
}

void ParticleSystemControler::InitLevelObject() {
  if (levelObject1) return;  // looked up once
  Transform* t = transform();
  Transform* first = t ? t->GetChild(0) : nullptr;
  if (!first) return;
  Transform* fd1 = first->Find("FD_01");
  if (!fd1) return;
  Transform* fd2 = first->Find("FD_02");
  Transform* fd3 = first->Find("FD_03");
  levelObject1 = Handle<GameObject>(fd1->gameObject());
  levelObject2 = Handle<GameObject>(fd2 ? fd2->gameObject() : nullptr);
  levelObject3 = Handle<GameObject>(fd3 ? fd3->gameObject() : nullptr);
}

void ParticleSystemControler::OnFpsChanged(float fps) {
  if (!levelObject1) return;
  // At 20 fps levelObject2 is on and levelObject3 off; levelObject1 is not switched.
  const bool show2 = fps >= 15.0f;
  const bool show3 = fps >= 25.0f;
  if (GameObject* g = levelObject2.get()) g->SetActive(show2);
  if (GameObject* g = levelObject3.get()) g->SetActive(show3);
}

void ParticleSystemControler::Pause() { effect_parts::Pause(ps_); }
void ParticleSystemControler::Resume() { effect_parts::Play(ps_); }

void ParticleSystemControler::Register() {
  // ps_ is not among the fields: Awake() fills it from the subtree, and scripts read it through a
  // bound property.
  TypeBuilder<ParticleSystemControler>("ParticleSystemControler", Behaviour::StaticType)
      .Factory()
      .Field("levelObject1", &ParticleSystemControler::levelObject1)
      .Field("levelObject2", &ParticleSystemControler::levelObject2)
      .Field("levelObject3", &ParticleSystemControler::levelObject3)
      .Field("lifeTime", &ParticleSystemControler::lifeTime)
      .Field("m_fAwakeTime", &ParticleSystemControler::m_fAwakeTime)
      .Field("inherit_rotation_", &ParticleSystemControler::inherit_rotation_)
      .Field("offsetY_", &ParticleSystemControler::offsetY_)
      .Field("creatorASM", &ParticleSystemControler::creatorASM)
      .Field("m_fParticleScale", &ParticleSystemControler::m_fParticleScale)
      .Field("parent_", &ParticleSystemControler::parent_)
      .Field("bHasParent", &ParticleSystemControler::bHasParent);
}

void RegisterAvatarTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPoolTypes();
  effect_parts::RegisterTypes();
  ParticleSystemControler::Register();
}

}  // namespace lt
