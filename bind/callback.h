// Host callbacks built from Lua functions, and host functions handed to Lua.
//
// std::function<R(A...)> read from Lua: a function (or callable value) becomes a callback that
// calls it through a LuaRef, so it inherits the ref's rules: after the state is closed a call
// throws LuaError("Lua state released") instead of touching freed memory; Lua errors arrive
// as LuaError. nil gives an empty std::function.
// std::function pushed to Lua: a bound function (errors name it "callback").
#pragma once

#include <functional>

#include "bind/invoke.h"
#include "bind/ref.h"
#include "bind/stack.h"

namespace lt::bind {

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using Fn = std::function<R(A...)>;
  static bool is(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TFUNCTION || t <= LUA_TNIL;
  }
  static Fn check(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t <= LUA_TNIL) return {};
    if (t != LUA_TFUNCTION && !luaL_getmetafield(L, idx, "__call")) throw ArgError(TypeMismatch(L, idx, "function"));
    if (t != LUA_TFUNCTION) lua_pop(L, 1);
    LuaRef ref = LuaRef::FromStack(L, idx);
    return [ref = std::move(ref)](A... args) -> R { return ref.Call<R>(std::forward<A>(args)...); };
  }
  static void push(lua_State* L, Fn f) {
    if (!f) {
      lua_pushnil(L);
      return;
    }
    BoundFunction* bf = PushBoundFunction(L, "callback", false);
    bf->Add(MakeStaticOverload(std::move(f)));
  }
};

}  // namespace lt::bind
