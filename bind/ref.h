// LuaRef: a host-side reference to a Lua value (usually a function or a table), kept in the
// state's registry.
//
// Invariants:
//  * Every ref shares the state's alive token. Once the state is closed the token reads dead:
//    valid() is false, push() pushes nil, Call() throws LuaError("Lua state released"), and
//    the destructor does nothing. A ref never touches a closed state.
//  * Call() runs in protected mode with the traceback handler and restores the stack top on
//    every path (success, Lua error, conversion error, a push that throws).
//  * Frame thread only, like the state.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/stack.h"

namespace lt {

// Shared between a LuaState and every reference into it; L is null once the state is closed.
struct StateToken {
  lua_State* L = nullptr;
  int handler_ref = LUA_NOREF;  // the traceback handler in the registry
};

class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `idx` of a state created by LuaState (nil gives an empty ref).
  static LuaRef FromStack(lua_State* L, int idx);
  // Pops the top value into a reference.
  static LuaRef Pop(lua_State* L);

  LuaRef(const LuaRef& o);
  LuaRef(LuaRef&& o) noexcept : token_(std::move(o.token_)), ref_(std::exchange(o.ref_, LUA_NOREF)) {}
  LuaRef& operator=(const LuaRef& o);
  LuaRef& operator=(LuaRef&& o) noexcept;
  ~LuaRef() { reset(); }

  // Refers to a non-nil value of a state that is still open.
  bool valid() const { return token_ && token_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
  explicit operator bool() const { return valid(); }
  bool isFunction() const { return type() == LUA_TFUNCTION; }
  bool isTable() const { return type() == LUA_TTABLE; }
  int type() const;  // LUA_TNONE when not valid
  lua_State* state() const { return token_ ? token_->L : nullptr; }
  void reset();

  // Pushes the value (nil when not valid) onto L, which must belong to the same state.
  void push(lua_State* L) const;

  // Calls the value with the arguments converted by Stack<T>; returns the first result
  // converted to R (nil gives R's empty value). Lua errors throw LuaError with traceback.
  template <class R = void, class... A>
  [[gnu::always_inline]] inline R Call(A&&... args) const;

  // Field of a table (nil ref when missing or not a table); "a.b" is not split here.
  LuaRef Get(std::string_view field) const;
  // The value converted to T (nil and an empty ref give T's empty value; throws LuaError on a
  // mismatch or when the state is released).
  template <class T>
  T As() const;

 private:
  lua_State* LiveStateOrThrow() const;
  std::shared_ptr<StateToken> token_;
  int ref_ = LUA_NOREF;
};

namespace bind {
// The token of a state created by LuaState; throws std::logic_error for other states.
const std::shared_ptr<StateToken>& TokenOf(lua_State* L);

template <class R>
R ResultAsSlow(lua_State* L, int idx) {
  if constexpr (std::is_default_constructible_v<R>) {
    if (IsNoneOrNil(L, idx)) return R{};
  }
  try {
    return Stack<R>::check(L, idx);
  } catch (const ArgError& e) {
    throw LuaError(std::string("bad result: ") + e.what());
  }
}

// The value at idx as a call's result R; numbers take the inline path: doubles as they are,
// integers when the number is in R's range (the conversion truncates toward zero, as the
// checked one does). Everything else, out-of-range numbers and NaN included, takes the
// checked conversion with its error.
template <class R>
[[gnu::always_inline]] inline R ResultAs(lua_State* L, int idx) {
  if constexpr (std::is_floating_point_v<R>) {
    if (lua_type(L, idx) == LUA_TNUMBER) return static_cast<R>(lua_tonumber(L, idx));
  } else if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
      const double d = lua_tonumber(L, idx);
      constexpr double lo = static_cast<double>(std::numeric_limits<R>::min());
      constexpr double hi = static_cast<double>(std::numeric_limits<R>::max()) + 1.0;
      if (d >= lo && d < hi) [[likely]]
        return static_cast<R>(d);
    }
  }
  return ResultAsSlow<R>(L, idx);
}
}  // namespace bind

namespace bind {
// Arguments whose push cannot throw a C++ exception (only Lua's own memory error, which is
// fatal for the state anyway): calls with only these need no saved top.
template <class T, class U = std::remove_cv_t<std::remove_reference_t<T>>>
inline constexpr bool kPlainPush = std::is_arithmetic_v<U> || std::is_enum_v<U> || std::is_same_v<U, std::string> ||
                                   std::is_same_v<U, std::string_view> || std::is_same_v<U, const char*> ||
                                   std::is_same_v<U, char*> || std::is_same_v<U, std::nullptr_t> ||
                                   (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>);

// Pops n values on scope exit, whatever the exit.
struct PopOnExit {
  lua_State* L;
  int n;
  ~PopOnExit() { lua_settop(L, -n - 1); }
};
}  // namespace bind

// The call path costs what a hand-written lua_pcall with a message handler costs: the handler
// comes from its fixed registry slot and is addressed relative to the top, so with plain
// arguments no top is saved and one settop is the only cleanup. LuaJIT grows the stack on
// every push, so no lua_checkstack is needed either.
template <class R, class... A>
[[gnu::always_inline]] inline R LuaRef::Call(A&&... args) const {
  const StateToken* token = token_.get();
  if (!token || !token->L) [[unlikely]]
    bind::ThrowStateReleased();
  lua_State* L = token->L;
  constexpr int nargs = static_cast<int>(sizeof...(A));
  constexpr int nresults = std::is_void_v<R> ? 0 : 1;
  if constexpr ((bind::kPlainPush<A> && ...)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, token->handler_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    (bind::Push(L, std::forward<A>(args)), ...);
    int status = lua_pcall(L, nargs, nresults, -(nargs + 2));
    if (status != 0) [[unlikely]]
      bind::ThrowCallError(L, status, 1);
    bind::PopOnExit results{L, nresults + 1};
    if constexpr (!std::is_void_v<R>) return bind::ResultAs<R>(L, -1);
  } else {
    // Pushing these may throw (an unregistered class, a container element): restore the top.
    bind::StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, token->handler_ref);
    const int handler = guard.top() + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    (bind::Push(L, std::forward<A>(args)), ...);
    int status = lua_pcall(L, nargs, nresults, handler);
    if (status != 0) throw bind::PopError(L, status);
    if constexpr (!std::is_void_v<R>) return bind::ResultAs<R>(L, -1);
  }
}

template <class T>
T LuaRef::As() const {
  if constexpr (std::is_default_constructible_v<T>) {
    if (!token_) return T{};  // an empty ref reads as nil
  }
  lua_State* L = LiveStateOrThrow();
  bind::StackGuard guard(L);
  push(L);
  return bind::ResultAs<T>(L, -1);
}

namespace bind {
template <>
struct Stack<LuaRef> {
  static void push(lua_State* L, const LuaRef& r) { r.push(L); }
  static bool is(lua_State*, int) { return true; }
  static LuaRef check(lua_State* L, int idx) { return LuaRef::FromStack(L, idx); }
};
}  // namespace bind

}  // namespace lt
