// Signatures of the callables the binding layer wraps: free functions, member functions
// (const, noexcept) and lambdas/functors with one non-template call operator.
#pragma once

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lt::bind {

template <class R, class... A>
struct Signature {
  using result = R;
  using args = std::tuple<A...>;
  static constexpr size_t arity = sizeof...(A);
};

template <class F>
struct FnTraits;

template <class R, class... A>
struct FnTraits<R (*)(A...)> : Signature<R, A...> {};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : Signature<R, A...> {};
template <class R, class... A>
struct FnTraits<R(A...)> : Signature<R, A...> {};

// Member functions: the object comes first, as a reference.
#define LT_BIND_MEMBER_TRAITS(QUAL, SELF)                           \
  template <class R, class C, class... A>                           \
  struct FnTraits<R (C::*)(A...) QUAL> : Signature<R, SELF, A...> { \
    using class_type = C;                                           \
  };
LT_BIND_MEMBER_TRAITS(, C&)
LT_BIND_MEMBER_TRAITS(const, const C&)
LT_BIND_MEMBER_TRAITS(noexcept, C&)
LT_BIND_MEMBER_TRAITS(const noexcept, const C&)
LT_BIND_MEMBER_TRAITS(&, C&)
LT_BIND_MEMBER_TRAITS(const&, const C&)
#undef LT_BIND_MEMBER_TRAITS

template <class F>
struct CallOpTraits;
template <class R, class C, class... A>
struct CallOpTraits<R (C::*)(A...)> : Signature<R, A...> {};
template <class R, class C, class... A>
struct CallOpTraits<R (C::*)(A...) const> : Signature<R, A...> {};
template <class R, class C, class... A>
struct CallOpTraits<R (C::*)(A...) noexcept> : Signature<R, A...> {};
template <class R, class C, class... A>
struct CallOpTraits<R (C::*)(A...) const noexcept> : Signature<R, A...> {};

// A function or member function fixed at compile time, as an empty callable: the binding
// stores nothing and its call inlines where a stored pointer would be an indirect call.
template <auto F>
struct FixedFn {
  template <class... A>
  [[gnu::always_inline]] decltype(auto) operator()(A&&... a) const {
    return std::invoke(F, std::forward<A>(a)...);
  }
};

template <class F>
inline constexpr bool kIsFixedFn = false;
template <auto F>
inline constexpr bool kIsFixedFn<FixedFn<F>> = true;

// Signature of any callable: member pointers keep their object parameter; functors drop it;
// a FixedFn has the signature of its function.
template <class F, class = void>
struct CallableTraits : FnTraits<std::decay_t<F>> {};
template <class F>
struct CallableTraits<F, std::enable_if_t<std::is_class_v<std::decay_t<F>> && !kIsFixedFn<std::decay_t<F>>>>
    : CallOpTraits<decltype(&std::decay_t<F>::operator())> {};
template <auto F>
struct CallableTraits<FixedFn<F>, void> : FnTraits<decltype(F)> {};

template <class F>
using ResultOf = typename CallableTraits<F>::result;
template <class F>
using ArgsOf = typename CallableTraits<F>::args;

}  // namespace lt::bind
