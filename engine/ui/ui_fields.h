// Registration helpers for toolkit fields that go through accessors (clamping setters,
// enumerations), so that templates and scripts set them with the same rules as code.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/type_registry.h"

namespace lt::ui_detail {

template <class T, class V>
FieldValue ToField(const V& v) {
  if constexpr (std::is_same_v<V, bool>)
    return v;
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    return static_cast<int64_t>(v);
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<double>(v);
  else
    return v;
}

template <class V>
V FromField(const FieldValue& f, const std::string& n) {
  if constexpr (std::is_same_v<V, bool>)
    return FieldAsBool(f, n);
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    return static_cast<V>(FieldAsInt(f, n));
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(FieldAsFloat(f, n));
  else if constexpr (std::is_same_v<V, std::string>)
    return FieldAsString(f, n);
  else if constexpr (std::is_same_v<V, Vector2>)
    return FieldAsVector2(f, n);
  else if constexpr (std::is_same_v<V, Vector3>)
    return FieldAsVector3(f, n);
  else if constexpr (std::is_same_v<V, Color>)
    return FieldAsColor(f, n);
  else
    static_assert(sizeof(V) == 0, "unsupported field type");
}

template <class V>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same_v<V, bool>)
    return FieldKind::Bool;
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    return FieldKind::Int;
  else if constexpr (std::is_floating_point_v<V>)
    return FieldKind::Float;
  else if constexpr (std::is_same_v<V, std::string>)
    return FieldKind::String;
  else if constexpr (std::is_same_v<V, Vector2>)
    return FieldKind::Vector2;
  else if constexpr (std::is_same_v<V, Vector3>)
    return FieldKind::Vector3;
  else if constexpr (std::is_same_v<V, Color>)
    return FieldKind::Color;
  else
    static_assert(sizeof(V) == 0, "unsupported field type");
}

// A field read and written through a getter and a setter of T (the setter may take the
// value or a const reference to it).
template <class T, class G, class S>
void Property(const TypeInfo& type, std::string name, G T::*get, S T::*set) {
  using V = std::decay_t<decltype((std::declval<const T&>().*get)())>;
  FieldInfo f;
  f.name = name;
  f.kind = KindOf<V>();
  f.get = [get](const Object& o) { return ToField<T, V>((static_cast<const T&>(o).*get)()); };
  f.set = [set, name](Object& o, const FieldValue& v) { (static_cast<T&>(o).*set)(FromField<V>(v, name)); };
  const_cast<TypeInfo&>(type).fields.push_back(std::move(f));
}

}  // namespace lt::ui_detail
