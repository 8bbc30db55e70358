// The type registry: one declaration per component (or asset) type gives its name, its base,
// a factory and its serialised fields. Template and scene loading, cloning, AddComponent by
// type name, `--dump-scene` and the script binding all read this one declaration: a class
// bound with bind::Class<T, Base> shows scripts the fields of T's own declaration (and of any
// unbound types between T and Base) as read/write instance members by field name, so a field
// is never repeated in a binding.
//
// Field kinds: bool, integers and enums (Int), floating point (Float), std::string, Vector2,
// Vector3, Vector4, Quaternion, Color, and references: a `Handle<U>` member holding another
// engine object (a GameObject, a component, an asset). A template names the object a
// reference points to by its path from the template's root; a clone points its references
// into the clone wherever the original pointed inside the cloned tree.
//
// Invariants: names are unique; a type's base is registered before it; a TypeInfo lives for
// the whole process once added (pointers to it are kept everywhere).
#pragma once

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace lt {

class Object;
class Component;

// The value of a reference field: the object referred to, or none.
struct ObjectRef {
  Handle<Object> object;
  bool operator==(const ObjectRef& o) const { return object.raw() == o.object.raw(); }
};

// A serialised field value. Strings are byte strings.
using FieldValue = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3, Color, Vector4,
                                Quaternion, ObjectRef>;

enum class FieldKind { Bool, Int, Float, String, Vector2, Vector3, Color, Vector4, Quaternion, Reference };

// What a reference field may hold.
struct ReferenceInfo {
  // The script-visible name of the referred class ("GameObject", "UILabel"), for messages.
  std::string (*type_name)() = nullptr;
  // The registered type referred to (a component or asset type); null for a GameObject.
  const TypeInfo* (*type)() = nullptr;
  // Whether an object may be stored in the field.
  bool (*accepts)(const Object*) = nullptr;
};

struct FieldInfo {
  FieldInfo() = default;
  FieldInfo(std::string n, FieldKind k, std::function<FieldValue(const Object&)> g,
            std::function<void(Object&, const FieldValue&)> s)
      : name(std::move(n)), kind(k), get(std::move(g)), set(std::move(s)) {}

  std::string name;
  FieldKind kind = FieldKind::Bool;
  std::function<FieldValue(const Object&)> get;
  std::function<void(Object&, const FieldValue&)> set;  // throws std::invalid_argument on a wrong kind
  // Int fields: the range the member can hold (scripts writing a number outside it get an error).
  double int_min = -9007199254740992.0, int_max = 9007199254740992.0;
  ReferenceInfo ref;  // Reference fields only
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
Vector4 FieldAsVector4(const FieldValue& v, const std::string& field);
Quaternion FieldAsQuaternion(const FieldValue& v, const std::string& field);
// A reference value (null for none); a value of another kind, or an object the field does not
// accept, throws std::invalid_argument naming the field and what it expects.
Object* FieldAsObject(const FieldValue& v, const std::string& field, const ReferenceInfo& ref);

// Empties every declared reference field of `o` (own and inherited). A destroyed component
// lets go of what it refers to this way, so references pointing both ways between objects
// never keep each other's memory once either is destroyed.
void ClearReferenceFields(Object& o);

// The unqualified C++ name of a type ("lt::GameObject" -> "GameObject").
std::string ShortTypeName(const std::type_info& t);

namespace field_detail {
template <class M>
struct IsHandle : std::false_type {};
template <class U>
struct IsHandle<Handle<U>> : std::true_type {
  using type = U;
};

template <class M>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same_v<M, bool>)
    return FieldKind::Bool;
  else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
    return FieldKind::Int;
  else if constexpr (std::is_floating_point_v<M>)
    return FieldKind::Float;
  else if constexpr (std::is_same_v<M, std::string>)
    return FieldKind::String;
  else if constexpr (std::is_same_v<M, Vector2>)
    return FieldKind::Vector2;
  else if constexpr (std::is_same_v<M, Vector3>)
    return FieldKind::Vector3;
  else if constexpr (std::is_same_v<M, Vector4>)
    return FieldKind::Vector4;
  else if constexpr (std::is_same_v<M, Quaternion>)
    return FieldKind::Quaternion;
  else if constexpr (std::is_same_v<M, Color>)
    return FieldKind::Color;
  else if constexpr (IsHandle<M>::value)
    return FieldKind::Reference;
  else
    static_assert(sizeof(M) == 0, "unsupported field type");
}

template <class U>
ReferenceInfo ReferenceOf() {
  static_assert(std::is_base_of_v<Object, U>, "a reference field holds an engine object");
  ReferenceInfo r;
  r.accepts = [](const Object* o) { return dynamic_cast<const U*>(o) != nullptr; };
  if constexpr (requires { U::StaticType; }) {
    r.type = [] { return U::StaticType; };
    r.type_name = [] { return U::StaticType ? U::StaticType->name : ShortTypeName(typeid(U)); };
  } else {
    r.type_name = [] { return ShortTypeName(typeid(U)); };
  }
  return r;
}

template <class M>
FieldValue ToValue(const M& m) {
  if constexpr (std::is_same_v<M, bool>)
    return m;
  else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
    return static_cast<int64_t>(m);
  else if constexpr (std::is_floating_point_v<M>)
    return static_cast<double>(m);
  else if constexpr (IsHandle<M>::value)
    return ObjectRef{Handle<Object>(m.raw())};
  else
    return m;
}

template <class M>
M FromValue(const FieldValue& v, const std::string& n, [[maybe_unused]] const ReferenceInfo& ref) {
  if constexpr (std::is_same_v<M, bool>)
    return FieldAsBool(v, n);
  else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
    return static_cast<M>(FieldAsInt(v, n));
  else if constexpr (std::is_floating_point_v<M>)
    return static_cast<M>(FieldAsFloat(v, n));
  else if constexpr (std::is_same_v<M, std::string>)
    return FieldAsString(v, n);
  else if constexpr (std::is_same_v<M, Vector2>)
    return FieldAsVector2(v, n);
  else if constexpr (std::is_same_v<M, Vector3>)
    return FieldAsVector3(v, n);
  else if constexpr (std::is_same_v<M, Vector4>)
    return FieldAsVector4(v, n);
  else if constexpr (std::is_same_v<M, Quaternion>)
    return FieldAsQuaternion(v, n);
  else if constexpr (std::is_same_v<M, Color>)
    return FieldAsColor(v, n);
  else if constexpr (IsHandle<M>::value) {
    using U = typename IsHandle<M>::type;
    return M(dynamic_cast<U*>(FieldAsObject(v, n, ref)));
  }
}

template <class M>
void Describe(FieldInfo& f) {
  f.kind = KindOf<M>();
  if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
    // Bounds as doubles: exact for the lower; the upper is max itself where a double holds it.
    f.int_min = std::max(static_cast<double>(std::numeric_limits<M>::min()), -9007199254740992.0);
    f.int_max = std::min(static_cast<double>(std::numeric_limits<M>::max()), 9007199254740992.0);
  } else if constexpr (std::is_enum_v<M>) {
    using E = std::underlying_type_t<M>;
    f.int_min = std::max(static_cast<double>(std::numeric_limits<E>::min()), -9007199254740992.0);
    f.int_max = std::min(static_cast<double>(std::numeric_limits<E>::max()), 9007199254740992.0);
  } else if constexpr (IsHandle<M>::value) {
    f.ref = ReferenceOf<typename IsHandle<M>::type>();
  }
}
}  // namespace field_detail

// Declares a type through member pointers:
//   TypeBuilder<Foo>("Foo", Behaviour::StaticType)
//       .Factory()
//       .Field("speed", &Foo::speed)                      // a data member
//       .Field("target", &Foo::target)                    // Handle<GameObject>: a reference
//       .Property("width", &Foo::width, &Foo::set_width); // through accessors (clamping setters)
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
  // A data member of T (or of a base of T).
  template <class M, class C>
  TypeBuilder& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f;
    f.name = name;
    field_detail::Describe<M>(f);
    f.get = [member](const Object& o) { return field_detail::ToValue<M>(static_cast<const T&>(o).*member); };
    f.set = [member, name, ref = f.ref](Object& o, const FieldValue& v) {
      static_cast<T&>(o).*member = field_detail::FromValue<M>(v, name, ref);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // A field read and written through accessors of T; the setter takes the value or a const
  // reference to it, and may clamp or refuse (by throwing std::invalid_argument).
  template <class G, class S>
  TypeBuilder& Property(std::string name, G get, S set) {
    using M = std::decay_t<decltype(std::invoke(get, std::declval<const T&>()))>;
    FieldInfo f;
    f.name = name;
    field_detail::Describe<M>(f);
    f.get = [get](const Object& o) { return field_detail::ToValue<M>(std::invoke(get, static_cast<const T&>(o))); };
    f.set = [set, name, ref = f.ref](Object& o, const FieldValue& v) {
      std::invoke(set, static_cast<T&>(o), field_detail::FromValue<M>(v, name, ref));
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  const TypeInfo& info() const { return info_; }

 private:
  TypeInfo& info_;
};

}  // namespace lt

// Inside a class body: gives the class its static TypeInfo pointer and overrides type_info().
// The pointer is set by the type's registration function.
#define LT_OBJECT(Type)                                     \
 public:                                                    \
  static inline const ::lt::TypeInfo* StaticType = nullptr; \
  const ::lt::TypeInfo* type_info() const override { return StaticType; }
