#include "host/avatar/register_avatar.h"

#include "bind/lua_state.h"
#include "engine/pool/spawn_pool.h"
#include "host/avatar/helper_effect.h"
#include "host/avatar/particle_system_controler.h"
#include "host/script/lua_manager.h"
#include "host/script/lua_mono_behavior.h"

namespace lt {

namespace {

// Pool events reach a script behaviour as its registered function "OnSpawned" / "OnDespawned",
// else its table's, called like its other events (without the table: scripts close over it).
void ForwardPoolEvent(Component* c, const char* event) {
  auto* b = dynamic_cast<LuaMonoBehavior*>(c);
  if (!b || !LuaManager::Instance().LuaState_()) return;
  LuaRef fn;
  if (auto it = b->functions_.find(event); it != b->functions_.end() && it->second.valid())
    fn = it->second;
  else if (b->GetTable())
    fn = b->GetTable().Get(event);
  if (fn.isFunction()) fn.Call();
}

}  // namespace

void RegisterAvatarHost() {
  RegisterAvatarTypes();
  PoolManager::SetEventForwarder(ForwardPoolEvent);
  LuaManager::Instance().AddRegistrar("avatar", RegisterAvatarClasses);
  LuaManager::Instance().AddRegistrar("helper-effects", RegisterHelperEffects);
  LuaManager::Instance().AddRegistrar("creature-schemes", RegisterCreatureSchemes);
  LuaManager::Instance().AddRegistrar("animation-events", RegisterAnimationEvents);
}

}  // namespace lt
