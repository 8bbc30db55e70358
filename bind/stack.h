// Conversions between C++ values and Lua values: Stack<T>::push / is / check / opt.
//
//   push(L, v)        pushes v
//   is(L, idx)        whether the value at idx is of T's kind (used to pick overloads)
//   check(L, idx)     converts or throws bind::ArgError ("number expected, got string")
//   opt(L, idx, def)  def for nil or no value, else check
//
// Kinds: integers (Lua numbers, truncated toward zero, range-checked), float/double, bool
// (nil reads as false), every string kind (std::string, std::string_view, const char*) as byte
// strings with one rule: a number is accepted and converted ("12" is never read as a number,
// the other way round); string_view and const char* point into the Lua value and are valid
// while it is on the stack,
// enums as numbers, std::optional (nil <-> empty), std::vector (array tables from 1), std::map
// and std::unordered_map (tables), registered classes: T* and Handle<T> as userdata (a null or
// destroyed object pushes nil), T by value as a copy (value classes such as Vector3).
// Lua numbers are doubles: integers beyond 2^53 lose precision when pushed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/userdata.h"
#include "engine/core/object.h"

namespace lt::bind {

std::string TypeMismatch(lua_State* L, int idx, const char* expected);

// The values from index `first` to the top as Lua's print shows them: each through the global
// tostring, joined by a tab. No value at all reads "nil": a log line says what was passed.
std::string ArgsText(lua_State* L, int first = 1);

// Restores the stack top on scope exit: calls from host code always leave the stack balanced.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackGuard() { lua_settop(L_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  int top() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

inline bool IsNoneOrNil(lua_State* L, int idx) { return lua_type(L, idx) <= LUA_TNIL; }

// Primary template: class types are registered value classes (copied in and out).
template <class T, class Enable = void>
struct Stack {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  static void push(lua_State* L, const T& v) { PushValue<T>(L, v); }
  static bool is(lua_State* L, int idx) { return IsClass(L, idx, ClassOf<T>()); }
  static T check(lua_State* L, int idx) {
    return *FromBoxPointer<T>(CheckClassPointer(L, idx, ClassOf<T>(), false, true));
  }
  static T opt(lua_State* L, int idx, T def) { return IsNoneOrNil(L, idx) ? def : check(L, idx); }
};

// Integers (not bool).
template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) throw ArgError(TypeMismatch(L, idx, "number"));
    double d = std::trunc(lua_tonumber(L, idx));
    // Bounds as doubles: the lower bound is exact; the upper is max+1 (exact for 2^k).
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (!(d >= lo && d < hi)) throw ArgError("number has no integer representation in range");
    return static_cast<T>(d);
  }
  static T opt(lua_State* L, int idx, T def) { return IsNoneOrNil(L, idx) ? def : check(L, idx); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) throw ArgError(TypeMismatch(L, idx, "number"));
    return static_cast<T>(lua_tonumber(L, idx));
  }
  static T opt(lua_State* L, int idx, T def) { return IsNoneOrNil(L, idx) ? def : check(L, idx); }
};

template <>
struct Stack<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static bool check(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t != LUA_TBOOLEAN && t > LUA_TNIL) throw ArgError(TypeMismatch(L, idx, "boolean"));
    return lua_toboolean(L, idx) != 0;
  }
  static bool opt(lua_State* L, int idx, bool def) { return IsNoneOrNil(L, idx) ? def : check(L, idx); }
};

template <class E>
struct Stack<E, std::enable_if_t<std::is_enum_v<E>>> {
  using U = std::underlying_type_t<E>;
  static void push(lua_State* L, E v) { Stack<U>::push(L, static_cast<U>(v)); }
  static bool is(lua_State* L, int idx) { return Stack<U>::is(L, idx); }
  static E check(lua_State* L, int idx) { return static_cast<E>(Stack<U>::check(L, idx)); }
  static E opt(lua_State* L, int idx, E def) { return IsNoneOrNil(L, idx) ? def : check(L, idx); }
};

template <>
struct Stack<std::string> {
  static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string check(lua_State* L, int idx);
  static std::string opt(lua_State* L, int idx, const std::string& def) {
    return IsNoneOrNil(L, idx) ? def : check(L, idx);
  }
};

// The bytes of the string at idx, for the kinds that point into the Lua value (string_view,
// const char*). A number is accepted, as for std::string, and converted where it stands:
// the slot then holds the string, which keeps the bytes alive while it stays on the stack.
// Arguments of a call are the call's own copies, so the caller's value is not changed; a
// caller iterating with lua_next converts a copy of the key (as MapStack does).
inline std::string_view CheckStringSlot(lua_State* L, int idx) {
  const int t = lua_type(L, idx);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) [[unlikely]]
    throw ArgError(TypeMismatch(L, idx, "string"));
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  return {s, n};
}

template <>
struct Stack<std::string_view> {
  static void push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  // Overload selection prefers exact kinds: only strings match (see std::string).
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  // Valid while the string stays on the stack (arguments of a call are).
  static std::string_view check(lua_State* L, int idx) { return CheckStringSlot(L, idx); }
};

template <>
struct Stack<const char*> {
  static void push(lua_State* L, const char* v) {
    if (v)
      lua_pushstring(L, v);
    else
      lua_pushnil(L);
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* check(lua_State* L, int idx) { return CheckStringSlot(L, idx).data(); }
};
template <>
struct Stack<char*> : Stack<const char*> {};
template <size_t N>
struct Stack<char[N]> : Stack<const char*> {};

template <>
struct Stack<std::nullptr_t> {
  static void push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
  static bool is(lua_State* L, int idx) { return IsNoneOrNil(L, idx); }
};

template <class T>
struct Stack<std::optional<T>> {
  static void push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Stack<T>::push(L, *v);
    else
      lua_pushnil(L);
  }
  static bool is(lua_State* L, int idx) { return IsNoneOrNil(L, idx) || Stack<T>::is(L, idx); }
  static std::optional<T> check(lua_State* L, int idx) {
    if (IsNoneOrNil(L, idx)) return std::nullopt;
    return Stack<T>::check(L, idx);
  }
};

// Registered classes by pointer. Engine objects push as their most derived registered class.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
  using U = std::remove_const_t<T>;
  static void push(lua_State* L, T* p) {
    if constexpr (std::is_base_of_v<Object, U>)
      PushObject(L, const_cast<U*>(p), ClassOf<U>());
    else
      PushPointer(L, const_cast<U*>(p), ClassOf<U>());
  }
  static bool is(lua_State* L, int idx) { return IsNoneOrNil(L, idx) || IsClass(L, idx, ClassOf<U>()); }
  // nil and destroyed objects give nullptr.
  static T* check(lua_State* L, int idx) {
    return FromBoxPointer<U>(CheckClassPointer(L, idx, ClassOf<U>(), true, false));
  }
};

template <class T>
struct Stack<Handle<T>> {
  static void push(lua_State* L, const Handle<T>& h) { Stack<T*>::push(L, h.get()); }
  static bool is(lua_State* L, int idx) { return Stack<T*>::is(L, idx); }
  static Handle<T> check(lua_State* L, int idx) { return Handle<T>(Stack<T*>::check(L, idx)); }
};

// Tables.
void CheckTable(lua_State* L, int idx);

template <class T>
struct Stack<std::vector<T>> {
  static void push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    int i = 1;
    for (const auto& e : v) {
      Stack<T>::push(L, e);
      lua_rawseti(L, -2, i++);
    }
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::vector<T> check(lua_State* L, int idx) {
    CheckTable(L, idx);
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    size_t n = lua_objlen(L, idx);
    std::vector<T> out;
    out.reserve(n);
    lua_checkstack(L, 2);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      try {
        out.push_back(Stack<T>::check(L, -1));
      } catch (const ArgError& e) {
        lua_pop(L, 1);
        throw ArgError("element [" + std::to_string(i) + "]: " + e.what());
      }
      lua_pop(L, 1);
    }
    return out;
  }
};

template <class Map>
struct MapStack {
  using K = typename Map::key_type;
  using V = typename Map::mapped_type;
  static void push(lua_State* L, const Map& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Stack<K>::push(L, k);
      Stack<V>::push(L, v);
      lua_rawset(L, -3);
    }
  }
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static Map check(lua_State* L, int idx) {
    CheckTable(L, idx);
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    Map out;
    lua_checkstack(L, 3);
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // Keys are converted from a copy: lua_tolstring on a number key would break lua_next.
      lua_pushvalue(L, -2);
      try {
        K k = Stack<K>::check(L, -1);
        V v = Stack<V>::check(L, -2);
        out.emplace(std::move(k), std::move(v));
      } catch (const ArgError& e) {
        lua_pop(L, 3);
        throw ArgError(std::string("table entry: ") + e.what());
      }
      lua_pop(L, 2);
    }
    return out;
  }
};
template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>> : MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>> : MapStack<std::unordered_map<K, V, H, E, A>> {};

// Convenience forms.
template <class T>
void Push(lua_State* L, T&& v) {
  Stack<std::remove_cv_t<std::remove_reference_t<T>>>::push(L, std::forward<T>(v));
}
template <class T>
T Check(lua_State* L, int idx) {
  return Stack<T>::check(L, idx);
}

}  // namespace lt::bind
