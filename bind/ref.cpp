// LuaRef (see ref.h for the invariants).
#include "bind/ref.h"

#include <stdexcept>

#include "bind/lua_state.h"

namespace lt {

namespace bind {
const std::shared_ptr<StateToken>& TokenOf(lua_State* L) {
  LuaState* s = LuaState::From(L);
  if (!s) throw std::logic_error("Lua state was not created by LuaState");
  return s->token();
}
}  // namespace bind

LuaRef LuaRef::FromStack(lua_State* L, int idx) {
  LuaRef r;
  // LUA_TNONE is -1 and LUA_TNIL is 0, so this one test covers an index past the top as well as
  // nil. It comes before TokenOf, so neither case can throw for a foreign state.
  if (lua_type(L, idx) <= LUA_TNIL) return r;
  r.token_ = bind::TokenOf(L);
  // luaL_ref pops what it stores, so a copy is pushed to leave the caller's stack as it was.
  lua_pushvalue(L, idx);
  r.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  return r;
}

LuaRef LuaRef::Pop(lua_State* L) {
  LuaRef r = FromStack(L, -1);
  lua_pop(L, 1);
  return r;
}

LuaRef::LuaRef(const LuaRef& o) : token_(o.token_) {
  if (o.valid()) {
    // The copy takes a registry slot of its own; with a shared slot, the first destructor to run
    // would free the value under the other ref.
    lua_State* L = token_->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, o.ref_);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

LuaRef& LuaRef::operator=(const LuaRef& o) {
  if (this != &o) {
    LuaRef copy(o);
    *this = std::move(copy);
  }
  return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& o) noexcept {
  if (this != &o) {
    // The old slot has to be freed while token_ and ref_ still name it, before both are
    // overwritten.
    reset();
    token_ = std::move(o.token_);
    ref_ = std::exchange(o.ref_, LUA_NOREF);
  }
  return *this;
}

void LuaRef::reset() {
  if (token_ && token_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL) luaL_unref(token_->L, LUA_REGISTRYINDEX, ref_);
  ref_ = LUA_NOREF;
  token_.reset();
}

int LuaRef::type() const {
  if (!valid()) return LUA_TNONE;
  lua_State* L = token_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

void LuaRef::push(lua_State* L) const {
  if (!valid()) {
    lua_pushnil(L);
    return;
  }
  // Registry indices only mean something in the state (and its threads) that made them.
  if (L != token_->L && lua_topointer(L, LUA_REGISTRYINDEX) != lua_topointer(token_->L, LUA_REGISTRYINDEX))
    throw std::logic_error("LuaRef pushed into another Lua state");
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

// Checks only the state, not ref_: As() on a live token with no slot goes on to push nil.
lua_State* LuaRef::LiveStateOrThrow() const {
  if (!token_ || !token_->L) throw LuaError("Lua state released");
  return token_->L;
}

LuaRef LuaRef::Get(std::string_view field) const {
  if (!valid()) return {};
  lua_State* L = token_->L;
  bind::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  if (!lua_istable(L, -1)) return {};
  lua_pushlstring(L, field.data(), field.size());
  // A raw read: a field supplied by an __index metamethod counts as missing. FromStack then stores
  // the value before the guard drops the stack entries.
  lua_rawget(L, -2);
  return FromStack(L, -1);
}

}  // namespace lt
