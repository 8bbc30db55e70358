// Calling C++ callables from Lua: argument conversion, overload selection and the one
// lua_CFunction (Dispatch) behind every bound function, method, property accessor and
// constructor.
//
// A BoundFunction holds the overloads of one name and the name used in messages
// ("GameObject:SetActive", "Vector3.New"). It lives in a userdata that is the closure's only
// upvalue, so Lua's collector frees it with the state. Overloads are chosen by argument count
// first, then by the kinds of the arguments (Stack<T>::is); with a single overload it is
// called directly and its own conversions report bad arguments.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/errors.h"
#include "bind/function_traits.h"
#include "bind/lua.h"
#include "bind/stack.h"

namespace lt::bind {

// How one C++ parameter type is read from the stack.
template <class A, class = void>
struct ArgConv {
  using V = std::remove_cv_t<std::remove_reference_t<A>>;
  using holder = V;
  static holder get(lua_State* L, int idx) { return Stack<V>::check(L, idx); }
  static bool is(lua_State* L, int idx) { return Stack<V>::is(L, idx); }
  static A unwrap(holder& h) { return static_cast<A>(h); }
};
// References to registered classes (other than the converted kinds) point into the userdata.
template <class T>
inline constexpr bool kIsByReferenceClass =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, std::string_view>;
template <class A>
struct ArgConv<A, std::enable_if_t<std::is_lvalue_reference_v<A> &&
                                   kIsByReferenceClass<std::remove_cv_t<std::remove_reference_t<A>>> &&
                                   (std::is_base_of_v<Object, std::remove_cv_t<std::remove_reference_t<A>>> ||
                                    !std::is_const_v<std::remove_reference_t<A>>)>> {
  using V = std::remove_cv_t<std::remove_reference_t<A>>;
  using holder = V*;
  static holder get(lua_State* L, int idx) {
    return FromBoxPointer<V>(CheckClassPointer(L, idx, ClassOf<V>(), false, true));
  }
  static bool is(lua_State* L, int idx) { return IsClass(L, idx, ClassOf<V>()); }
  static A unwrap(holder& h) { return *h; }
};

// Fills the tuple left to right (braced initialisation orders the calls) and names the
// argument in a conversion error: "bad argument #2 (number expected, got string)".
template <class A>
typename ArgConv<A>::holder ReadArg(lua_State* L, int idx, int argno, int& current) {
  current = argno;
  return ArgConv<A>::get(L, idx);
}

template <class... A, size_t... I>
std::tuple<typename ArgConv<A>::holder...> ReadArgs(lua_State* L, int first, std::index_sequence<I...>) {
  [[maybe_unused]] int current = 0;
  (void)L;
  (void)first;
  try {
    return std::tuple<typename ArgConv<A>::holder...>{
        ReadArg<A>(L, first + static_cast<int>(I), static_cast<int>(I) + 1, current)...};
  } catch (const ArgError& e) {
    throw ArgError("bad argument #" + std::to_string(current) + " (" + e.what() + ")");
  }
}

template <class... A, size_t... I>
bool MatchArgs(lua_State* L, int first, std::index_sequence<I...>) {
  (void)L;
  (void)first;
  return (ArgConv<A>::is(L, first + static_cast<int>(I)) && ...);
}

template <class R>
int PushResult(lua_State* L, R&& r) {
  Push(L, std::forward<R>(r));
  return 1;
}

// Throws ArgError when `self` is not a live instance of T (or of a class derived from it).
void* CheckSelf(lua_State* L, const ClassInfo& cls);

struct Overload {
  virtual ~Overload() = default;
  int nargs = 0;  // Lua arguments after self
  virtual bool Matches(lua_State* L, int first) const = 0;
  virtual int Call(lua_State* L, int first) const = 0;
};

// F is called as f(args...) for static functions, f(self, args...) for methods (Self != void).
template <class Self, class F, class R, class ArgTuple>
struct OverloadOf;

template <class Self, class F, class R, class... A>
struct OverloadOf<Self, F, R, std::tuple<A...>> final : Overload {
  explicit OverloadOf(F f) : f_(std::move(f)) { nargs = sizeof...(A); }
  bool Matches(lua_State* L, int first) const override {
    return MatchArgs<A...>(L, first, std::index_sequence_for<A...>{});
  }
  int Call(lua_State* L, int first) const override {
    if constexpr (std::is_void_v<Self>) {
      auto args = ReadArgs<A...>(L, first, std::index_sequence_for<A...>{});
      return Apply(L, args, std::index_sequence_for<A...>{});
    } else {
      Self* self = FromBoxPointer<Self>(CheckSelf(L, ClassOf<Self>()));
      auto args = ReadArgs<A...>(L, first, std::index_sequence_for<A...>{});
      return ApplySelf(L, *self, args, std::index_sequence_for<A...>{});
    }
  }

 private:
  template <class Tuple, size_t... I>
  int Apply(lua_State* L, Tuple& args, std::index_sequence<I...>) const {
    if constexpr (std::is_void_v<R>) {
      f_(ArgConv<A>::unwrap(std::get<I>(args))...);
      return 0;
    } else {
      return PushResult(L, f_(ArgConv<A>::unwrap(std::get<I>(args))...));
    }
  }
  template <class S, class Tuple, size_t... I>
  int ApplySelf(lua_State* L, S& self, Tuple& args, std::index_sequence<I...>) const {
    if constexpr (std::is_void_v<R>) {
      std::invoke(f_, self, ArgConv<A>::unwrap(std::get<I>(args))...);
      return 0;
    } else {
      return PushResult(L, std::invoke(f_, self, ArgConv<A>::unwrap(std::get<I>(args))...));
    }
  }
  F f_;
};

// A raw lua_CFunction among the overloads: takes any arguments, sees the whole stack.
struct RawOverload final : Overload {
  explicit RawOverload(lua_CFunction f) : f_(f) { nargs = -1; }
  bool Matches(lua_State*, int) const override { return true; }
  int Call(lua_State* L, int) const override { return f_(L); }
  lua_CFunction f_;
};

template <class T>
struct DropFirst;
template <class H, class... A>
struct DropFirst<std::tuple<H, A...>> {
  using type = std::tuple<A...>;
};

// Builds the overload for a static callable.
template <class F>
std::unique_ptr<Overload> MakeStaticOverload(F f) {
  using D = std::decay_t<F>;
  return std::make_unique<OverloadOf<void, D, ResultOf<D>, ArgsOf<D>>>(std::move(f));
}
// Builds the overload for a method of T: a member pointer, or a callable whose first
// parameter is the object (T&, const T& or T*).
template <class T, class F>
std::unique_ptr<Overload> MakeMethodOverload(F f) {
  using D = std::decay_t<F>;
  using Args = ArgsOf<D>;
  using First = std::tuple_element_t<0, Args>;
  if constexpr (std::is_pointer_v<First>) {
    auto g = [f = std::move(f)](T& self, auto&&... a) -> decltype(auto) {
      return std::invoke(f, &self, std::forward<decltype(a)>(a)...);
    };
    return std::make_unique<OverloadOf<T, decltype(g), ResultOf<D>, typename DropFirst<Args>::type>>(std::move(g));
  } else {
    return std::make_unique<OverloadOf<T, D, ResultOf<D>, typename DropFirst<Args>::type>>(std::move(f));
  }
}

struct BoundFunction {
  std::string name;
  bool is_method = false;  // self is argument 1
  const ClassInfo* self_class = nullptr;  // methods: the class self must be (or derive from)
  std::vector<std::unique_ptr<Overload>> overloads;
};

// The lua_CFunction of every bound function; upvalue 1 is the BoundFunction's userdata.
int Dispatch(lua_State* L);

// Pushes a new closure over a new BoundFunction and returns the function for adding overloads.
BoundFunction* PushBoundFunction(lua_State* L, std::string name, bool is_method);
// The BoundFunction behind a closure at idx made by PushBoundFunction, else nullptr.
BoundFunction* ToBoundFunction(lua_State* L, int idx);

}  // namespace lt::bind
