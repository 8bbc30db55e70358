// The type registry: one declaration per component (or asset) type gives its name, its base,
// a factory and its serialised fields. Template and scene loading, AddComponent by type name
// and the Lua binding of component fields all read this one declaration.
//
// Invariants: names are unique; a type's base is registered before it; a TypeInfo lives for
// the whole process once added (pointers to it are kept everywhere).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace lt {

class Object;
class Component;

// A serialised field value. Strings are byte strings.
using FieldValue = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3, Color>;

enum class FieldKind { Bool, Int, Float, String, Vector2, Vector3, Color };

struct FieldInfo {
  std::string name;
  FieldKind kind;
  std::function<FieldValue(const Object&)> get;
  std::function<void(Object&, const FieldValue&)> set;  // throws std::invalid_argument on a wrong kind
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<Component*()> factory;  // empty for abstract types and non-components
  std::vector<FieldInfo> fields;

  bool IsA(const TypeInfo* other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == other) return true;
    return false;
  }
  // Own or inherited field by name.
  const FieldInfo* FindField(const std::string& field) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();
  // Adds a type; throws std::logic_error if the name is taken.
  TypeInfo& Add(std::string name, const TypeInfo* base);
  const TypeInfo* Find(const std::string& name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>> types_;
};

// Converts a field value to the kind a field stores; throws std::invalid_argument naming the
// field when the value cannot be converted (numbers convert between int and float).
bool FieldAsBool(const FieldValue& v, const std::string& field);
int64_t FieldAsInt(const FieldValue& v, const std::string& field);
double FieldAsFloat(const FieldValue& v, const std::string& field);
std::string FieldAsString(const FieldValue& v, const std::string& field);
Vector2 FieldAsVector2(const FieldValue& v, const std::string& field);
Vector3 FieldAsVector3(const FieldValue& v, const std::string& field);
Color FieldAsColor(const FieldValue& v, const std::string& field);

// Declares a type through member pointers:
//   TypeBuilder<Foo>("Foo", TypeOf<Behaviour>()).Factory().Field("speed", &Foo::speed);
template <class T>
class TypeBuilder {
 public:
  TypeBuilder(std::string name, const TypeInfo* base) : info_(TypeRegistry::Get().Add(std::move(name), base)) {
    T::StaticType = &info_;
  }
  TypeBuilder& Factory() {
    info_.factory = [] { return static_cast<Component*>(new T()); };
    return *this;
  }
  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = name;
    f.kind = KindOf<M>();
    f.get = [member](const Object& o) { return FieldValue(ToValue(static_cast<const T&>(o).*member)); };
    f.set = [member, name](Object& o, const FieldValue& v) { FromValue(static_cast<T&>(o).*member, v, name); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  const TypeInfo& info() const { return info_; }

 private:
  template <class M>
  static constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<M, bool>) return FieldKind::Bool;
    else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>) return FieldKind::Int;
    else if constexpr (std::is_floating_point_v<M>) return FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>) return FieldKind::String;
    else if constexpr (std::is_same_v<M, Vector2>) return FieldKind::Vector2;
    else if constexpr (std::is_same_v<M, Vector3>) return FieldKind::Vector3;
    else if constexpr (std::is_same_v<M, Color>) return FieldKind::Color;
    else static_assert(sizeof(M) == 0, "unsupported field type");
  }
  template <class M>
  static FieldValue ToValue(const M& m) {
    if constexpr (std::is_same_v<M, bool>) return m;
    else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>) return static_cast<int64_t>(m);
    else if constexpr (std::is_floating_point_v<M>) return static_cast<double>(m);
    else return m;
  }
  template <class M>
  static void FromValue(M& m, const FieldValue& v, const std::string& n) {
    if constexpr (std::is_same_v<M, bool>) m = FieldAsBool(v, n);
    else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>) m = static_cast<M>(FieldAsInt(v, n));
    else if constexpr (std::is_floating_point_v<M>) m = static_cast<M>(FieldAsFloat(v, n));
    else if constexpr (std::is_same_v<M, std::string>) m = FieldAsString(v, n);
    else if constexpr (std::is_same_v<M, Vector2>) m = FieldAsVector2(v, n);
    else if constexpr (std::is_same_v<M, Vector3>) m = FieldAsVector3(v, n);
    else if constexpr (std::is_same_v<M, Color>) m = FieldAsColor(v, n);
  }
  TypeInfo& info_;
};

}  // namespace lt

// Inside a class body: gives the class its static TypeInfo pointer and overrides type_info().
// The pointer is set by the type's registration function.
#define LT_OBJECT(Type)                                             \
 public:                                                            \
  static inline const ::lt::TypeInfo* StaticType = nullptr;         \
  const ::lt::TypeInfo* type_info() const override { return StaticType; }

