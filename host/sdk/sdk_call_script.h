// The one way the bridge and the voice layer call script functions: through the script
// runtime manager, with a script error logged and contained. Included by sdk.h.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "bind/errors.h"
#include "engine/core/log.h"
#include "host/script/lua_manager.h"

namespace lt {

template <class... A>
void CallScript(const std::string& name, A&&... args) {
  try {
    LuaManager::Instance().RunLuaFunction(name, std::forward<A>(args)...);
  } catch (const LuaError& e) {
    Debug::LogError(name + ": " + e.what(), e.traceback());
  } catch (const std::exception& e) {
    Debug::LogError(name + ": " + e.what());
  }
}

}  // namespace lt
