// Out-of-line parts of the value conversions (see stack.h).
#include "bind/stack.h"

namespace lt::bind {

// Turns Lua stack slots into C++ text for type errors, string arguments and log lines. The two
// checks reject a wrong kind by throwing ArgError with the text built here. Whatever a conversion
// pushes it also pops, so the stack ends as it began.
std::string TypeMismatch(lua_State* L, int idx, const char* expected) {
  return std::string(expected) + " expected, got " + DescribeValue(L, idx);
}

std::string Stack<std::string>::check(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  if (t == LUA_TNUMBER) {
    // Convert a copy: converting in place would change the caller's value (and a table key).
    lua_pushvalue(L, idx);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out(s, n);
    lua_pop(L, 1);
    return out;
  }
  throw ArgError(TypeMismatch(L, idx, "string"));
}

std::string ArgsText(lua_State* L, int first) {
  // Taken before tostring is pushed, so the loop ends at the last argument.
  const int top = lua_gettop(L);
  if (top < first) return "nil";
  std::string out;
  lua_getglobal(L, "tostring");
  const int tostring = lua_gettop(L);
  for (int i = first; i <= top; ++i) {
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (i > first) out += '\t';
    // A replaced global tostring may return a non-string, for which lua_tolstring gives null; the
    // type name is written then.
    if (s)
      out.append(s, n);
    else
      out += luaL_typename(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

void CheckTable(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) throw ArgError(TypeMismatch(L, idx, "table"));
}

}  // namespace lt::bind
