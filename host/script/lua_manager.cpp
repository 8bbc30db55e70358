/*
 * Builds, holds and closes the single Lua state, and calls into it for host code. Registrars
 * collected beforehand run inside Create on a local state, which reaches state_ only once
 * everything is bound. The calls to fixed script functions share Cached, which fills a slot on
 * first use.
 */
#include "host/script/lua_manager.h"

#include "bind/pb/pb.h"
#include "engine/core/log.h"
#include "host/script/script_loader.h"

namespace lt {

LuaManager& LuaManager::Instance() {
  static LuaManager instance;
  return instance;
}

void LuaManager::AddRegistrar(std::string name, Registrar r) {
  for (auto& [n, existing] : registrars_) {
    // A repeated name replaces the function but keeps its place: adding A, B, then A again still
    // runs A before B.
    if (n == name) {
      existing = std::move(r);
      return;
    }
  }
  registrars_.emplace_back(std::move(name), std::move(r));
}

bool LuaManager::Create() {
  auto state = std::make_unique<LuaState>();
  state->SetFileLoader(
      [](const std::string& name) -> std::optional<LoadedChunk> {
        auto found = ScriptLoader::Get().Load(name);
        if (!found) return std::nullopt;
        // The chunk is named by the script's own name, as scripts and tracebacks know it.
        return LoadedChunk{std::move(found->bytes), "@" + name};
      },
      [](const std::string& name) { return ScriptLoader::Get().Searched(name); });
  for (auto& [name, reg] : registrars_) reg(*state);
  // "pb" for Protocol Buffers; "bit" is opened with the state.
  bind::OpenPb(state->L());
  lua_settop(state->L(), 0);
  // Until this line LuaState_() does not return the new state, so a registrar must use the one
  // passed to it.
  state_ = std::move(state);
  return true;
}

void LuaManager::Destroy() {
  if (!state_) return;
  Debug::Log("lua state dispose");
  state_->Close();
  state_.reset();
}

void LuaManager::RunLuaFile(const std::string& name) {
  Debug::Log("运行lua：" + name);
  if (!state_) return;
  state_->DoFile(name);
}

// Needs a live state_; both template callers test it first.
LuaRef LuaManager::FindFunction(const std::string& name) { return state_->GetFunction(name); }

LuaRef& LuaManager::Cached(LuaRef& slot, const char* name) {
  // A released reference (closed state) reads invalid and is looked up again.
  if (!slot.valid() && state_) slot = state_->GetFunction(name);
  return slot;
}

int LuaManager::GetHeroNumProp(int k) {
  if (!state_) return 0;
  LuaRef& f = Cached(get_player_num_prop_, "EntityModule.GetPlayerNumProp");
  // A missing function gives 0, which callers cannot tell from a real 0.
  if (!f) return 0;
  return f.Call<int>(k);
}

int LuaManager::GetEntityProperty(const std::string& uid, int k) {
  if (!state_) return 0;
  LuaRef& f = Cached(get_entity_property_, "EntityModule.GetEntityProperty");
  if (!f) return 0;
  return f.Call<int>(uid, k);
}

void LuaManager::OnSceneLoaded() {
  if (!state_) return;
  LuaRef& f = Cached(on_scene_loaded_, "OnLevelWasLoaded");
  if (f) f.Call();
}

}  // namespace lt
