/*
 * Spawns a pooled effect and prepares it for use: it picks the pool and its limit, adds the
 * template on first use, then sets up the controller and the placement. An attached effect gets
 * its position from the controller's end-of-frame step, while any other is placed once here.
 */
#include "host/avatar/helper_effect.h"

#include "engine/core/log.h"
#include "engine/pool/spawn_pool.h"
#include "host/avatar/effect_parts.h"
#include "host/avatar/particle_system_controler.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/helper.h"
#include "host/script/helper_scene.h"
#include "host/script/helper_sound.h"

namespace lt {

// Both "fx\hit\spark" and "fx/hit/spark" give "spark"; a name without a slash comes back whole.
std::string EffectTemplateName(const std::string& f) {
  std::string path = f;
  for (char& c : path)
    if (c == '\\') c = '/';
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

float EffectLoaderFps() { return HelperSound::GetCurFPS(); }

GameObject* LoadEffect(const std::optional<std::string>& f, Vector3 loc, float fAngle, int poolType,
                       Transform* targetTrans, const std::string& bone) {
  if (!f || f->empty() || *f == "0") return nullptr;
  const std::string name = EffectTemplateName(*f);

  const bool skill = poolType != 0;
  SpawnPool* pool = PoolManager::GetPool(skill ? "skillfx" : "fx");
  const int limit = skill ? Helper::SkillEffectLimitNum : Helper::NormalEffectLimitNum;
  // Tested before the template is read, so a full pool costs no file load. With a limit of 20, a
  // Count() of 19 passes and 20 is refused.
  if (!pool || !pool->isActiveAndEnabled() || pool->Count() >= limit) return nullptr;

  Transform* inst = nullptr;
  if (pool->HasTemplate(name)) {
    inst = pool->Spawn(name);
  } else {
    Handle<Template> tpl = HotResManager::ReadFx(*f);
    if (!tpl) {
      Debug::LogError("LoadEffect 读取特效文件失败 " + *f);
      return nullptr;
    }
    if (!pool->AddTemplate(tpl.get(), name)) return nullptr;
    if (targetTrans)
      inst = pool->Spawn(name, targetTrans->position(), Quaternion::identity());
    else
      inst = pool->Spawn(name);
  }
  if (!inst) return nullptr;
  GameObject* go = inst->gameObject();

  // Stays null for "world", an empty bone or no target; the effect is then placed once and does
  // not follow.
  Transform* attach = nullptr;
  if (!bone.empty() && targetTrans) {
    if (bone == "root")
      attach = targetTrans;
    else if (bone != "world")
      attach = HelperScene::GetChild(targetTrans, bone);
  }

  auto* psc = go->GetComponent<ParticleSystemControler>();
  if (!psc) psc = go->AddComponent<ParticleSystemControler>();
  if (psc) {
    // InitLevelObject() must come first, because OnFpsChanged() does nothing while levelObject1 is
    // unset.
    psc->InitLevelObject();
    psc->OnFpsChanged(EffectLoaderFps());
    psc->set_Parent(attach);
  }
  effect_parts::ResetCurves(go);

  if (attach) return go;
  if (targetTrans) {
    inst->set_position(targetTrans->position());
    inst->set_localRotation(targetTrans->localRotation());
  } else {
    inst->set_position(loc);
    // An angle of 0 keeps the rotation the instance was spawned with.
    if (fAngle != 0.0f) inst->set_localRotation(Quaternion::AngleAxis(fAngle, Vector3::up()));
  }
  return go;
}

}  // namespace lt
