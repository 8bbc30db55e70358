#include "app/watch.h"

#include <system_error>

#include "bind/errors.h"
#include "bind/lua.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "host/script/lua_manager.h"
#include "host/script/lua_mono_behavior.h"

namespace lt::app {
namespace {

namespace fs = std::filesystem;

std::string Normalised(std::string name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
  for (char& c : name)
    if (c == '/') c = '.';
  return name;
}

// Every live script behaviour whose file is `module`. The scene is walked with an explicit
// stack: hierarchies may be far deeper than the call stack allows.
std::vector<Handle<LuaMonoBehavior>> BehavioursOf(const std::string& module) {
  std::vector<Handle<LuaMonoBehavior>> found;
  if (!World::Exists()) return found;
  std::vector<Transform*> stack;
  for (const auto& root : World::Current().roots())
    if (root && root->transform()) stack.push_back(root->transform());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject* go = t->gameObject();
    if (!go || !go->alive()) continue;
    for (const auto& c : go->components()) {
      if (!c || !c->alive() || !c->type_info() || !c->type_info()->IsA(LuaMonoBehavior::StaticType)) continue;
      auto* b = static_cast<LuaMonoBehavior*>(c.get());
      if (!b->LuaFile_().empty() && Normalised(b->LuaFile_()) == module) found.emplace_back(b);
    }
    for (Transform* child : t->children()) stack.push_back(child);
  }
  return found;
}

// The new functions were compiled against the new table (`local M = {}` ... `return M`): every
// upvalue of theirs, and of the local functions they reach, that holds the new table is
// pointed at the loaded one, so that `M.count = M.count + 1` keeps working on the table the
// game holds.
void RebindUpvalues(lua_State* L, int fresh, int old) {
  bind::StackGuard guard(L);
  lua_newtable(L);  // visited functions
  const int visited = lua_gettop(L);
  std::vector<int> pending;  // registry refs of functions still to look at
  lua_pushnil(L);
  while (lua_next(L, fresh)) {
    if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1))
      pending.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    else
      lua_pop(L, 1);
  }
  while (!pending.empty()) {
    const int ref = pending.back();
    pending.pop_back();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    const int fn = lua_gettop(L);
    lua_pushvalue(L, fn);
    lua_rawget(L, visited);
    const bool seen = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!seen) {
      lua_pushvalue(L, fn);
      lua_pushboolean(L, 1);
      lua_rawset(L, visited);
      for (int i = 1; lua_getupvalue(L, fn, i); ++i) {
        if (lua_rawequal(L, -1, fresh)) {
          lua_pop(L, 1);
          lua_pushvalue(L, old);
          lua_setupvalue(L, fn, i);
        } else if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) {
          pending.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        } else {
          lua_pop(L, 1);
        }
      }
    }
    lua_settop(L, fn - 1);
  }
}

}  // namespace

Watch::Watch(std::string folder, int every_frames)
    : folder_(std::move(folder)), every_(every_frames < 1 ? 1 : every_frames) {}

std::string Watch::ModuleName(const std::string& relative) { return Normalised(relative); }

std::map<std::string, Watch::Stamp> Watch::Scan() const {
  std::map<std::string, Stamp> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".lua") continue;
    std::error_code e1, e2;
    if (!it->is_regular_file(e1)) continue;
    Stamp s{it->last_write_time(e1), it->file_size(e2)};
    if (e1 || e2) continue;
    out[fs::relative(it->path(), folder_, e1).generic_string()] = s;
  }
  return out;
}

void Watch::Poll() {
  if (frame_++ % every_ != 0) return;
  std::map<std::string, Stamp> now = Scan();
  if (!scanned_) {
    scanned_ = true;
    stamps_ = std::move(now);
    return;
  }
  LuaState* st = LuaManager::Instance().LuaState_();
  for (const auto& [rel, stamp] : now) {
    auto old = stamps_.find(rel);
    if (old == stamps_.end() || old->second == stamp) continue;
    // Before the hand-over there is nothing to reload: the first run reads the new text.
    if (st && st->L()) Reload(ModuleName(rel), rel);
  }
  stamps_ = std::move(now);
}

bool Watch::Reload(const std::string& module, const std::string& shown) {
  LuaState* st = LuaManager::Instance().LuaState_();
  if (!st || !st->L() || !st->file_loader()) return false;
  lua_State* L = st->L();
  auto failed = [&](const LuaError& e) {
    Debug::LogError("lanthorn: reload of " + shown + " failed, the old code keeps running: " + e.what(), e.traceback());
    return false;
  };
  std::optional<LoadedChunk> chunk = st->file_loader()(module);
  if (!chunk) return failed(LuaError(st->NotFoundMessage(module)));
  const std::string chunkname = chunk->chunkname.empty() ? "@" + module : chunk->chunkname;
  {
    bind::StackGuard guard(L);
    const int status = luaL_loadbuffer(L, chunk->bytes.data(), chunk->bytes.size(), chunkname.c_str());
    if (status != 0) return failed(bind::PopError(L, status));
  }

  auto behaviours = BehavioursOf(module);
  if (!behaviours.empty()) {
    for (auto& b : behaviours)
      if (b) b->ReExecuteLuaFile();  // logs its own errors and keeps the old table then
    Debug::Log("lanthorn: reloaded " + shown + " (" + std::to_string(behaviours.size()) + " script behaviour" +
               (behaviours.size() == 1 ? "" : "s") + ")");
    return true;
  }

  bind::StackGuard guard(L);
  lua_getglobal(L, "package");
  const int package = lua_gettop(L);
  lua_getfield(L, package, "loaded");
  const int loaded = lua_gettop(L);
  // The name the module was required by: dotted ("ui.login") or as its path ("ui/login").
  std::string key = module;
  lua_getfield(L, loaded, key.c_str());
  if (!lua_istable(L, -1) && key.find('.') != std::string::npos) {
    lua_pop(L, 1);
    for (char& c : key)
      if (c == '.') c = '/';
    lua_getfield(L, loaded, key.c_str());
  }
  const int old = lua_gettop(L);
  if (!lua_istable(L, old)) {
    // A file run for its globals.
    try {
      LuaManager::Instance().RunLuaFile(module);
    } catch (const LuaError& e) {
      return failed(e);
    }
    Debug::Log("lanthorn: reloaded " + shown);
    return true;
  }
  lua_pushcfunction(L, bind::TracebackHandler);
  const int handler = lua_gettop(L);
  int status = luaL_loadbuffer(L, chunk->bytes.data(), chunk->bytes.size(), chunkname.c_str());
  if (status == 0) {
    lua_pushstring(L, key.c_str());  // as require passed the name
    status = lua_pcall(L, 1, 1, handler);
  }
  if (status != 0) return failed(bind::PopError(L, status));
  const int fresh = lua_gettop(L);
  if (lua_istable(L, fresh) && !lua_rawequal(L, fresh, old)) {
    RebindUpvalues(L, fresh, old);
    // New functions replace old ones and new keys are added; a value the module already
    // holds (its state: counters, caches, connections) stays as the game left it.
    lua_pushnil(L);
    while (lua_next(L, fresh)) {
      bool take = lua_isfunction(L, -1);
      if (!take) {
        lua_pushvalue(L, -2);
        lua_rawget(L, old);
        take = lua_isnil(L, -1);
        lua_pop(L, 1);
      }
      if (take) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, old);
      } else {
        lua_pop(L, 1);
      }
    }
  }
  // A module that fills and returns package.loaded[name] itself has been updated in place
  // already; the loaded table stays the one every holder has.
  lua_pushvalue(L, old);
  lua_setfield(L, loaded, key.c_str());
  Debug::Log("lanthorn: reloaded " + shown + " (module table updated in place)");
  return true;
}

}  // namespace lt::app
