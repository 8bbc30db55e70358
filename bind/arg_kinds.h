// What a bound function takes and gives, in the kinds scripts see, for the API listing
// (`lanthorn --dump-api`): "integer", "number", "boolean", "string", "function", "table",
// "any", a registered class by its script name ("Vector3", "GameObject"), "T?" for an optional
// value and "T[]" for a list. Computed when asked (class names are known only once the
// classes are registered), never on a call path.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "bind/userdata.h"
#include "engine/core/object.h"

namespace lt {
class LuaRef;

namespace bind {

template <class T>
struct KindOf {
  static std::string name() {
    using V = std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<T>>>>;
    if constexpr (std::is_void_v<V>)
      return "";
    else if constexpr (std::is_same_v<V, bool>)
      return "boolean";
    else if constexpr (std::is_same_v<V, char> && std::is_pointer_v<std::remove_reference_t<T>>)
      return "string";
    else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
      return "integer";
    else if constexpr (std::is_floating_point_v<V>)
      return "number";
    else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>)
      return "string";
    else if constexpr (std::is_same_v<V, std::nullptr_t>)
      return "nil";
    else if constexpr (std::is_same_v<V, LuaRef>)
      return "any";
    else if constexpr (std::is_class_v<V>)
      return ClassOf<V>().display_name();
    else
      return "any";
  }
};
template <class T>
struct KindOf<std::optional<T>> {
  static std::string name() { return KindOf<T>::name() + "?"; }
};
template <class T>
struct KindOf<Handle<T>> {
  static std::string name() { return KindOf<T>::name(); }
};
template <class T, class A>
struct KindOf<std::vector<T, A>> {
  static std::string name() { return KindOf<T>::name() + "[]"; }
};
template <class K, class V, class C, class A>
struct KindOf<std::map<K, V, C, A>> {
  static std::string name() { return "table"; }
};
template <class K, class V, class H, class E, class A>
struct KindOf<std::unordered_map<K, V, H, E, A>> {
  static std::string name() { return "table"; }
};
template <class R, class... A>
struct KindOf<std::function<R(A...)>> {
  static std::string name() { return "function"; }
};

template <class T>
std::string KindName() {
  return KindOf<std::remove_cv_t<std::remove_reference_t<T>>>::name();
}

// "(string, integer?) -> boolean"; "()" for no arguments and no result.
template <class R, class... A>
std::string SignatureText() {
  std::string s = "(";
  bool first = true;
  ((s += (first ? "" : ", ") + KindName<A>(), first = false), ...);
  s += ")";
  const std::string r = KindName<R>();
  if (!r.empty()) s += " -> " + r;
  return s;
}

}  // namespace bind
}  // namespace lt
