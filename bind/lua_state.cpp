// LuaState (see lua_state.h for the invariants).
#include "bind/lua_state.h"

#include <stdexcept>
#include <string>

#include "bind/registry_keys.h"
#include "bind/userdata.h"
#include "engine/core/log.h"

namespace lt {

namespace {

int IsNull(lua_State* L) {
  if (lua_type(L, 1) <= LUA_TNIL) {
    lua_pushboolean(L, 1);
    return 1;
  }
  bind::Box* box = nullptr;
  bool null = bind::BoxClass(L, 1, &box) && box->kind == bind::Box::ObjectRef &&
              !(box->ptr && static_cast<Object*>(box->ptr)->alive());
  lua_pushboolean(L, null);
  return 1;
}

// `print` as Lua's, but to the engine log: its lines then keep their order with Debug.Log and
// the host's lines instead of going to a buffered stdout.
int LogPrint(lua_State* L) {
  const int n = lua_gettop(L);
  std::string line;
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line.append(s, len);
    lua_pop(L, 1);
  }
  Debug::Log(line);
  return 0;
}

// Walks a dotted name from the globals: argument 1 is the name; returns the value or nil.
int WalkDotted(lua_State* L) {
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  std::string_view name(s, len);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    int t = lua_type(L, -1);
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return 1;
    start = dot + 1;
  }
}

// package.loadlib(path, name): native libraries are never loaded from disk. The failure
// form of Lua's loadlib (nil, message, where) so that scripts testing its result keep working.
int NoLoadLib(lua_State* L) {
  lua_pushnil(L);
  lua_pushliteral(L, "native libraries are not loaded by this host");
  lua_pushliteral(L, "absent");
  return 3;
}

}  // namespace

LuaState::LuaState() {
  L_ = luaL_newstate();
  if (!L_) throw std::runtime_error("cannot create Lua state");
  luaL_openlibs(L_);  // LuaJIT's set includes "bit"; make sure it is there under its name
  lua_register(L_, "print", LogPrint);
  lua_getglobal(L_, "bit");
  bool has_bit = lua_istable(L_, -1);
  lua_pop(L_, 1);
  if (!has_bit) {
    lua_pushcfunction(L_, luaopen_bit);
    lua_pushstring(L_, "bit");
    lua_call(L_, 1, 0);
  }

  lua_pushlightuserdata(L_, bind::StateKey());
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L_, bind::ObjectCacheKey());
  lua_newtable(L_);
  lua_createtable(L_, 0, 1);
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  lua_rawset(L_, LUA_REGISTRYINDEX);

  token_ = std::make_shared<StateToken>();
  token_->L = L_;
  lua_pushcfunction(L_, bind::TracebackHandler);
  token_->handler_ref = luaL_ref(L_, LUA_REGISTRYINDEX);

  lua_pushcfunction(L_, IsNull);
  lua_setglobal(L_, "IsNull");

  // package.loaders: the file loader's searcher, then the preload searcher (the first of
  // LuaJIT's own, which reads nothing from disk); its path, cpath and all-in-one searchers are
  // dropped. package.loadlib refuses every library.
  lua_getglobal(L_, "package");
  const int package = lua_gettop(L_);
  lua_getfield(L_, package, "loaders");
  const int loaders = lua_gettop(L_);
  lua_rawgeti(L_, loaders, 1);
  const int preload = lua_gettop(L_);
  for (int i = static_cast<int>(lua_objlen(L_, loaders)); i >= 1; --i) {
    lua_pushnil(L_);
    lua_rawseti(L_, loaders, i);
  }
  lua_pushcfunction(L_, RequireSearcher);
  lua_rawseti(L_, loaders, 1);
  lua_pushvalue(L_, preload);
  lua_rawseti(L_, loaders, 2);
  lua_pushcfunction(L_, NoLoadLib);
  lua_setfield(L_, package, "loadlib");
  lua_settop(L_, 0);
}

LuaState::~LuaState() { Close(); }

void LuaState::Close() {
  if (!L_) return;
  lua_State* L = L_;
  // Refs read released before anything is collected: finalisers that drop refs (callbacks
  // held by bound functions) then never touch the closing state.
  token_->L = nullptr;
  L_ = nullptr;
  lua_close(L);
}

LuaState* LuaState::From(lua_State* L) {
  lua_pushlightuserdata(L, bind::StateKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* s = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

namespace {
void RunChunk(lua_State* L, int handler_ref, const char* data, size_t size, const char* chunkname) {
  bind::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  int handler = lua_gettop(L);
  int status = luaL_loadbuffer(L, data, size, chunkname);
  if (status == 0) status = lua_pcall(L, 0, 0, handler);
  if (status != 0) throw bind::PopError(L, status);
}
}  // namespace

void LuaState::DoString(std::string_view code, const std::string& chunkname) {
  if (!L_) throw LuaError("Lua state released");
  RunChunk(L_, token_->handler_ref, code.data(), code.size(), chunkname.c_str());
}

void LuaState::DoFile(const std::string& name) {
  if (!L_) throw LuaError("Lua state released");
  std::optional<LoadedChunk> chunk;
  if (loader_) chunk = loader_(name);
  if (!chunk) throw LuaError(NotFoundMessage(name));
  std::string chunkname = chunk->chunkname.empty() ? "@" + name : chunk->chunkname;
  RunChunk(L_, token_->handler_ref, chunk->bytes.data(), chunk->bytes.size(), chunkname.c_str());
}

std::string LuaState::NotFoundMessage(const std::string& name) const {
  std::string message = "cannot load file '" + name + "'";
  if (searched_) message += searched_(name);
  return message;
}

int LuaState::RequireSearcher(lua_State* L) {
  return bind::Protect(L, "require", [L]() -> int {
    std::string name = bind::Stack<std::string>::check(L, 1);
    LuaState* self = From(L);
    std::optional<LoadedChunk> chunk;
    if (self && self->loader_) chunk = self->loader_(name);
    if (!chunk) {
      std::string searched =
          self && self->searched_ ? self->searched_(name) : "\n\tno file '" + name + "' from the file loader";
      lua_pushlstring(L, searched.data(), searched.size());
      return 1;
    }
    std::string chunkname = chunk->chunkname.empty() ? "@" + name : chunk->chunkname;
    if (luaL_loadbuffer(L, chunk->bytes.data(), chunk->bytes.size(), chunkname.c_str()) != 0) {
      std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
      throw std::runtime_error("error loading module '" + name + "': " + err);
    }
    return 1;
  });
}

LuaRef LuaState::GetGlobal(std::string_view dotted) const {
  if (!L_) return {};
  bind::StackGuard guard(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, token_->handler_ref);
  int handler = lua_gettop(L_);
  lua_pushcfunction(L_, WalkDotted);
  lua_pushlstring(L_, dotted.data(), dotted.size());
  int status = lua_pcall(L_, 1, 1, handler);
  if (status != 0) throw bind::PopError(L_, status);
  return LuaRef::FromStack(L_, -1);
}

LuaRef LuaState::GetFunction(std::string_view dotted) const {
  LuaRef f = GetGlobal(dotted);
  if (!f.isFunction()) {
    bind::LogMissingFunction(dotted);
    return {};
  }
  return f;
}

}  // namespace lt
