// Error conversion between Lua and C++ (see errors.h for the invariants).
#include "bind/errors.h"

#include <string>

#include "engine/core/log.h"

namespace lt::bind {

void RaiseError(lua_State* L, std::string_view operation, std::string_view message) {
  luaL_where(L, 1);
  lua_pushlstring(L, operation.data(), operation.size());
  lua_pushliteral(L, ": ");
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 4);
  lua_error(L);
  __builtin_unreachable();
}

void RaiseHostCallDepth(lua_State* L, const char* operation) { RaiseError(L, operation, "host call depth exceeded"); }

void PushOperationError(lua_State* L, const char* operation, const char* message) {
  luaL_where(L, 1);
  lua_pushstring(L, operation);
  lua_pushliteral(L, ": ");
  lua_pushstring(L, message);
  lua_concat(L, 4);
}

int TracebackHandler(lua_State* L) {
  // Message: strings (and numbers) as they are; other values through __tostring or a note.
  if (!lua_isstring(L, 1)) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
      lua_replace(L, 1);
    } else {
      lua_settop(L, 1);
      lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
      lua_replace(L, 1);
    }
  }
  lua_settop(L, 1);
  lua_createtable(L, 2, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, 1);
  luaL_traceback(L, L, nullptr, 1);
  lua_rawseti(L, -2, 2);
  return 1;
}

LuaError PopError(lua_State* L, int status) {
  std::string message, traceback;
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, 1);
    if (const char* m = lua_tostring(L, -1)) message = m;
    lua_rawgeti(L, -2, 2);
    if (const char* t = lua_tostring(L, -1)) traceback = t;
    lua_pop(L, 3);
  } else {
    // Errors the handler never saw: compile errors, memory errors, errors in the handler.
    if (const char* m = lua_tostring(L, -1)) message = m;
    lua_pop(L, 1);
    // A script's text that does not compile, loaded for a script's call (a behaviour's file,
    // a chunk a script runs), has no traceback of its own: the script calls that led to the
    // load stand in for it, so the line says where the load came from.
    if (status == LUA_ERRSYNTAX) traceback = CallerTraceback(L);
  }
  if (message.empty()) {
    message = status == LUA_ERRMEM   ? "not enough memory"
              : status == LUA_ERRERR ? "error in error handling"
                                     : "unknown Lua error";
  }
  return LuaError(message, traceback);
}

std::string CallerTraceback(lua_State* L) {
  lua_Debug ar;
  bool script = false;
  for (int level = 0; !script && lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "S", &ar);
    script = ar.what && (std::string_view(ar.what) == "Lua" || std::string_view(ar.what) == "main");
  }
  if (!script) return {};
  luaL_traceback(L, L, nullptr, 0);
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return text;
}

void ThrowCallError(lua_State* L, int status, int below) {
  LuaError e = PopError(L, status);
  lua_pop(L, below);
  throw e;
}

void ThrowStateReleased() { throw LuaError("Lua state released"); }

void LogMissingFunction(std::string_view name) {
  Debug::LogWarning(std::string("Lua function ") + std::string(name) + " not exist");
}

}  // namespace lt::bind
