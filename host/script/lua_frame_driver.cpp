/*
 * Forwards the Update, LateUpdate and FixedUpdate phases to Lua globals of the same names, all
 * through Fire, which drops the event when the runtime has been closed or replaced.
 */
#include "host/script/lua_frame_driver.h"

#include "bind/lua_state.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "host/script/lua_manager.h"

namespace lt {

// The pointer is compared with the manager's before IsOpen reads through it, so a released state
// is not dereferenced.
template <class... A>
void LuaFrameDriver::Fire(const char* name, A... args) {
  // The state handed over must still be the manager's live one.
  if (!state_ || state_ != LuaManager::Instance().LuaState_() || !state_->IsOpen()) return;
  LuaRef f = state_->GetGlobal(name);
  if (!f.isFunction()) return;
  try {
    f.Call(args...);
  } catch (const LuaError& e) {
    Debug::LogError(std::string(name) + ": " + e.what(), e.traceback());
  }
}

void LuaFrameDriver::Update() { Fire("Update", Time::deltaTime(), Time::unscaledDeltaTime()); }
void LuaFrameDriver::LateUpdate() { Fire("LateUpdate"); }
void LuaFrameDriver::FixedUpdate() { Fire("FixedUpdate", Time::fixedDeltaTime()); }

void LuaFrameDriver::RegisterType() {
  if (TypeRegistry::Get().Find("LuaFrameDriver")) return;
  TypeBuilder<LuaFrameDriver>("LuaFrameDriver", Behaviour::StaticType).Factory();
}

}  // namespace lt
