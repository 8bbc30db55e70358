// LuaManager: owner of the process's one script runtime, and the few operations by which host
// code runs a script file or calls a global script function by (dotted) name.
//
// Invariants:
//   * One instance per process (Instance()), never replaced; the state exists only between
//     Create and Destroy. Calls that need the state do nothing (or return the empty value)
//     when it does not exist.
//   * Script errors are not caught here: they reach the host caller as LuaError.
//   * The cached script functions survive Destroy; each is looked up again only when the
//     binding layer has released it (a closed state releases every reference).
//   * Frame thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bind/lua_state.h"
#include "bind/ref.h"

namespace lt {

class LuaManager {
 public:
  static LuaManager& Instance();

  // Builds the runtime: installs the script file loader, opens the standard libraries and
  // "bit", registers the host classes, empties the stack. Always true.
  bool Create();
  // Writes "lua state dispose" and closes the state, when it exists.
  void Destroy();

  LuaState* LuaState_() const { return state_.get(); }

  void RunLuaFile(const std::string& name);

  // A missing function: the binding layer's missing-function line, nothing called.
  template <class... A>
  void RunLuaFunction(const std::string& name, A&&... args);
  // The function's first result as R; R{} when the function is missing.
  template <class R, class... A>
  R InvokeLuaFunction(const std::string& name, A&&... args);

  int GetHeroNumProp(int k);
  int GetEntityProperty(const std::string& uid, int k);
  void OnSceneLoaded();

  // Host folders add the registration of their classes here (before Create); Create calls
  // them in the order added.
  using Registrar = std::function<void(LuaState&)>;
  void AddRegistrar(std::string name, Registrar r);

  // The cached functions, for tests.
  const LuaRef& m_GetPlayerNumPropFunc() const { return get_player_num_prop_; }

 private:
  LuaManager() = default;
  // The global function `name`, or an empty ref after the missing-function line.
  LuaRef FindFunction(const std::string& name);
  LuaRef& Cached(LuaRef& slot, const char* name);

  std::unique_ptr<LuaState> state_;
  LuaRef get_player_num_prop_;
  LuaRef get_entity_property_;
  LuaRef on_scene_loaded_;
  std::vector<std::pair<std::string, Registrar>> registrars_;
};

template <class... A>
void LuaManager::RunLuaFunction(const std::string& name, A&&... args) {
  if (!state_) return;
  LuaRef f = FindFunction(name);
  if (f) f.Call(std::forward<A>(args)...);
}

template <class R, class... A>
R LuaManager::InvokeLuaFunction(const std::string& name, A&&... args) {
  if (!state_) return R{};
  LuaRef f = FindFunction(name);
  if (!f) return R{};
  return f.template Call<R>(std::forward<A>(args)...);
}

}  // namespace lt
