// Calling C++ callables from Lua: argument conversion, overload selection and the one
// lua_CFunction (Dispatch) behind every bound function, method, property accessor and
// constructor.
//
// A BoundFunction holds the overloads of one name and the name used in messages
// ("GameObject:SetActive", "Vector3.New"). It is constructed in place inside a userdata that
// is the closure's only upvalue, so reaching it costs one API call and no further pointer
// hop, and Lua's collector frees it with the state. Its finaliser leaves an empty
// BoundFunction behind (no overloads), which is how a call made by another finaliser while
// the state closes is recognised. Overloads are chosen by argument count first, then by the
// kinds of the arguments (Stack<T>::is); with a single overload it is called directly and its
// own conversions report bad arguments.
//
// The call path allocates nothing and looks nothing up by name: a method's BoundFunction
// carries its class and the identity (address) of that class's metatable in its state, so
// `self` is checked by comparing the userdata's metatable with it; only a userdata of another
// class (a derived one, or a wrong value) takes the general check through the class chain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/arg_kinds.h"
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

// "bad argument #2 (number expected, got string)" from a conversion's error.
[[noreturn, gnu::cold]] void ThrowBadArgument(int argno, const ArgError& e);

// Fills the tuple left to right (braced initialisation orders the calls) and names the
// argument in a conversion error.
template <class A>
[[gnu::always_inline]] inline typename ArgConv<A>::holder ReadArg(lua_State* L, int idx, int argno) {
  try {
    return ArgConv<A>::get(L, idx);
  } catch (const ArgError& e) {
    ThrowBadArgument(argno, e);
  }
}

template <class... A, size_t... I>
[[gnu::always_inline]] inline std::tuple<typename ArgConv<A>::holder...> ReadArgs(lua_State* L, int first,
                                                                                  std::index_sequence<I...>) {
  (void)L;
  (void)first;
  return std::tuple<typename ArgConv<A>::holder...>{
      ReadArg<A>(L, first + static_cast<int>(I), static_cast<int>(I) + 1)...};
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

// Throws ArgError when `self` (argument 1) is not a live instance of cls (or of a class
// derived from it); returns the pointer converted to cls.
void* CheckSelf(lua_State* L, const ClassInfo& cls);

struct BoundFunction;

struct Overload {
  virtual ~Overload() = default;
  int nargs = 0;  // Lua arguments after self; -1: any (raw functions)
  // For the API listing only: the argument and result kinds (arg_kinds.h; null for raw
  // functions), and whether a property accessor reads or writes a plain data field.
  std::function<std::string()> signature;
  bool is_field = false;
  // A field the binding took from the class's type declaration: a property the class's own
  // binding declares by the same name replaces it instead of adding an overload.
  bool from_registry = false;
  const ClassInfo* self_class = nullptr;  // methods: the class `self` is converted to
  // The lua_CFunction that runs this overload when it is its name's only one (no selection,
  // no virtual call); null: always through Dispatch. direct_of is the same for a caller that
  // found the BoundFunction itself (the instance __index running a getter).
  lua_CFunction direct = nullptr;
  int (*direct_of)(lua_State* L, const BoundFunction* bf) = nullptr;
  // Methods of one argument (property setters): runs the overload on an instance __newindex
  // stack (self, key, value, ...) with `value` as its argument, without moving anything.
  int (*direct_set_of)(lua_State* L, const BoundFunction* bf) = nullptr;
  virtual bool Matches(lua_State* L, int first) const = 0;
  // `self` is the already checked object pointer (converted to self_class) for methods.
  virtual int Call(lua_State* L, int first, void* self) const = 0;
};

// F is called as f(args...) for static functions, f(self, args...) for methods (Self != void).
template <class Self, class F, class R, class ArgTuple>
struct OverloadOf;

template <class O>
int DirectCall(lua_State* L);
template <class O>
int DirectCallOf(lua_State* L, const BoundFunction* bf);
template <class O>
int DirectSetOf(lua_State* L, const BoundFunction* bf);

template <class Self, class F, class R, class... A>
struct OverloadOf<Self, F, R, std::tuple<A...>> final : Overload {
  explicit OverloadOf(F f) : f_(std::move(f)) {
    nargs = sizeof...(A);
    signature = &SignatureText<R, A...>;
    if constexpr (!std::is_void_v<Self>) self_class = &ClassOf<Self>();
    direct = &DirectCall<OverloadOf>;
    direct_of = &DirectCallOf<OverloadOf>;
    if constexpr (!std::is_void_v<Self> && sizeof...(A) == 1) direct_set_of = &DirectSetOf<OverloadOf>;
  }
  static constexpr bool kIsMethod = !std::is_void_v<Self>;
  static constexpr size_t kArity = sizeof...(A);
  bool Matches(lua_State* L, int first) const override {
    return MatchArgs<A...>(L, first, std::index_sequence_for<A...>{});
  }
  int Call(lua_State* L, int first, [[maybe_unused]] void* self) const override {
    auto args = ReadArgs<A...>(L, first, std::index_sequence_for<A...>{});
    if constexpr (std::is_void_v<Self>)
      return Apply(L, args, std::index_sequence_for<A...>{});
    else
      return ApplySelf(L, *FromBoxPointer<Self>(self), args, std::index_sequence_for<A...>{});
  }
  // A method's call with `self` checked after its arguments are read: the metatable the fast
  // check pushes can then stay where it is (nothing reads above the arguments any more), one
  // API call less than popping it. A conversion error reports a bad `self` first, as the
  // check-first order does.
  int CallSelfLast(lua_State* L, const BoundFunction& bf) const;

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
  int Call(lua_State* L, int, void*) const override { return f_(L); }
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
  bool is_method = false;                 // self is argument 1, checked before any overload runs
  const ClassInfo* self_class = nullptr;  // methods: the class self must be (or derive from)
  // Methods: address of self_class's metatable in the owning state (lua_topointer), the
  // identity an exact-class `self` is recognised by. Null: always the general check.
  const void* self_metatable = nullptr;
  std::vector<std::unique_ptr<Overload>> overloads;
  const Overload* single = nullptr;  // the overload when there is exactly one

  // Adds an overload; a method's overloads must all take `self` as self_class (registration
  // error otherwise), and raw functions never share a name with typed methods.
  void Add(std::unique_ptr<Overload> o);
};

// The lua_CFunction of every bound function; upvalue 1 is the BoundFunction's userdata.
int Dispatch(lua_State* L);

// Runs bf on the current stack (arguments from 1, self first for methods) inside the error
// boundary: what Dispatch does for its upvalue, for callers that found bf themselves (the
// instance __index calling a property getter).
int InvokeBound(lua_State* L, const BoundFunction* bf);

// Pushes a new closure over a new BoundFunction and returns the function for adding overloads.
// `entry` is the closure's C function: Dispatch, or the `direct` entry of the one overload
// about to be added.
BoundFunction* PushBoundFunction(lua_State* L, std::string name, bool is_method, lua_CFunction entry = Dispatch);
// The BoundFunction behind a closure at idx made by PushBoundFunction, else nullptr.
BoundFunction* ToBoundFunction(lua_State* L, int idx);
// Pushes a Dispatch closure over the same BoundFunction as the closure at idx (made by
// PushBoundFunction): what a name becomes once it has a second overload.
void PushDispatchClosure(lua_State* L, int idx);

// The general `self` check (see CheckSelf above) after the fast path found no exact match.
void* CheckSelfSlow(lua_State* L, const BoundFunction& bf);

// `self` of a method. The fast path: a userdata whose metatable is exactly this class's
// metatable in this state. Such a userdata was made by this layer (only our code sets class
// metatables on userdata), so it is a Box of exactly self_class and needs no cast. Everything
// else (derived classes, wrong values, destroyed objects) goes through CheckSelfSlow.
// Three API calls: lua_touserdata is null for every value but a userdata (a table given a
// class metatable by a script stops there), and the metatable identity does the rest. A light
// userdata shares one metatable per state that only the debug library can set; like
// replacing a bound function's upvalue with debug.setupvalue, that is outside what this layer
// defends against, so no separate lua_type call is spent on it.
// `keep_metatable` leaves the metatable pushed on the fast path (one API call less) for
// callers that read no slot above the caller's arguments and return only what they push
// after it: a getter, a setter given its value. Never for a call with optional arguments,
// which would read the metatable where the caller passed nothing.
template <bool keep_metatable = false>
inline void* CheckSelf(lua_State* L, const BoundFunction& bf) {
  auto* box = static_cast<Box*>(lua_touserdata(L, 1));
  if (box && lua_getmetatable(L, 1)) {
    const void* mt = lua_topointer(L, -1);
    if (!keep_metatable || mt != bf.self_metatable) lua_pop(L, 1);
    if (mt == bf.self_metatable) [[likely]] {
      if (box->kind != Box::ObjectRef || static_cast<Object*>(box->ptr)->alive()) [[likely]]
        return box->ptr;
    }
  }
  return CheckSelfSlow(L, bf);
}

[[noreturn, gnu::cold]] void RaiseClosed(lua_State* L);

inline const BoundFunction* BoundOfClosure(lua_State* L) {
  return static_cast<const BoundFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A direct entry whose BoundFunction no longer has exactly its one overload: a second one was
// added after a script took the function (select among them), or the state is closing.
[[gnu::cold]] int DirectCallFallback(lua_State* L, const BoundFunction* bf);

template <class Self, class F, class R, class... A>
[[gnu::always_inline]] inline int OverloadOf<Self, F, R, std::tuple<A...>>::CallSelfLast(
    lua_State* L, const BoundFunction& bf) const {
  auto* box = static_cast<Box*>(lua_touserdata(L, 1));
  auto read = [&] {
    try {
      return ReadArgs<A...>(L, 2, std::index_sequence_for<A...>{});
    } catch (const std::exception&) {
      CheckSelfSlow(L, bf);  // throws when `self` is what is wrong
      throw;
    }
  };
  auto args = read();
  void* self;
  if (box && lua_getmetatable(L, 1) && lua_topointer(L, -1) == bf.self_metatable &&
      (box->kind != Box::ObjectRef || static_cast<Object*>(box->ptr)->alive())) [[likely]]
    self = box->ptr;
  else
    self = CheckSelfSlow(L, bf);
  return ApplySelf(L, *FromBoxPointer<Self>(self), args, std::index_sequence_for<A...>{});
}

// Runs bf, whose one overload is O, on the current stack.
template <class O>
int DirectCallOf(lua_State* L, const BoundFunction* bf) {
  const O* o = static_cast<const O*>(bf->single);
  if (!o) [[unlikely]]
    return DirectCallFallback(L, bf);
  return Protect(L, bf->name.c_str(), [L, bf, o]() -> int {
    // A method without arguments reads nothing and returns what Call pushes last, so the
    // metatable the check may leave above `self` is harmless there. With arguments, `self` is
    // checked once they are read: an argument the caller left out (an optional last one) must
    // read as no value, not as whatever the check left in its slot.
    if constexpr (O::kIsMethod && O::kArity > 0)
      return o->O::CallSelfLast(L, *bf);
    else if constexpr (O::kIsMethod)
      return o->O::Call(L, 2, CheckSelf<true>(L, *bf));
    else
      return o->O::Call(L, 1, nullptr);
  });
}

// Runs bf, a setter whose one overload is O, on the stack of an instance __newindex:
// (self, key, value, ...). The value is read where it stands (index 3) and nothing above it
// is read, so the metatable the check leaves is harmless; a setter's result is dropped.
template <class O>
int DirectSetOf(lua_State* L, const BoundFunction* bf) {
  const O* o = static_cast<const O*>(bf->single);
  if (!o) [[unlikely]] {
    lua_settop(L, 3);
    lua_remove(L, 2);  // (self, value), as a call would pass them
    DirectCallFallback(L, bf);
    return 0;
  }
  return Protect(L, bf->name.c_str(), [L, bf, o]() -> int {
    o->O::Call(L, 3, CheckSelf<true>(L, *bf));
    return 0;
  });
}

// The C function of a name with one overload O.
template <class O>
int DirectCall(lua_State* L) {
  return DirectCallOf<O>(L, BoundOfClosure(L));
}

}  // namespace lt::bind
