// Class registration: one builder chain per class, reading as the class's script API.
//
//   bind::Class<GameObject, Object>(L, "GameObject")
//       .Static("New", [](const std::string& n) { return GameObject::Create(n); })
//       .Static("Find", &GameObject::Find)
//       .Method<&GameObject::SetActive>("SetActive")   // fixed at compile time: the call inlines
//       .Property("name", &Object::name, &Object::set_name)
//       .Method("SetActive", &GameObject::SetActive)
//       .Method("GetComponent", ...)            // a second Method with the same name adds an overload
//       .Field("speed_", &Foo::speed_)
//       .StaticProperty("Instance", &Premier::Instance)
//       .Enum("Kind", {{"Kind_A", 0}, {"Kind_B", 1}});
//
// Fields: a class whose C++ type has a type declaration (TypeBuilder, engine/core/
// type_registry.h) shows scripts the declared fields of its own type (and of any types between
// it and the bound base that have no binding of their own) as instance members, read and write
// by field name, with the conversions of `.Field` (a wrong kind is an error naming the field).
// They are never repeated in a binding; a `.Property` of the same name replaces the declared
// field (an accessor with side effects wins over the plain field).
//
// What scripts see: a global table per class (statics, constants, enums: `Class.x`), instance
// methods with a colon (`obj:SetActive(true)`), instance fields and properties with a dot
// (`obj.name = "x"`). A derived class finds its base's methods, properties and statics; a
// userdata of a derived class passes every check for its bases. Reading an unknown instance
// key gives nil; writing one is an error naming the class and key.
//
// Invariants: a base is registered (in the same state) before the classes derived from it; a
// name is either raw (RawMethod/RawStatic) or typed, never both (std::logic_error).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "bind/callback.h"
#include "bind/invoke.h"
#include "bind/lua.h"
#include "bind/stack.h"
#include "bind/userdata.h"

namespace lt {
struct TypeInfo;

namespace bind {

struct EnumValue {
  const char* name;
  double value;
};

// Records that engine type `type` is bound as `cls` (first registration wins), so that
// objects push as their most derived bound class.
void MapEngineType(const TypeInfo* type, const ClassInfo* cls);

class ClassBuilderBase {
 public:
  ClassBuilderBase(const ClassBuilderBase&) = delete;
  ClassBuilderBase& operator=(const ClassBuilderBase&) = delete;
  ~ClassBuilderBase();

 protected:
  ClassBuilderBase(lua_State* L, ClassInfo& cls, const ClassInfo* base);
  void AddMethod(const char* name, std::unique_ptr<Overload> o);
  void AddStatic(const char* name, std::unique_ptr<Overload> o);
  void AddMeta(const char* name, std::unique_ptr<Overload> o);
  void AddRawMethod(const char* name, lua_CFunction f);
  void AddRawStatic(const char* name, lua_CFunction f);
  void AddProperty(const char* name, std::unique_ptr<Overload> get, std::unique_ptr<Overload> set);
  void AddStaticProperty(const char* name, std::unique_ptr<Overload> get, std::unique_ptr<Overload> set);
  void AddConstantFromTop(const char* name);  // pops the value
  void AddEnum(const char* name, std::initializer_list<EnumValue> values);
  // The declared fields of `type` and of its bases up to the nearest one bound as a base class
  // (once, when the class is first registered in the state).
  void AddDeclaredFields(const TypeInfo* type);
  lua_State* L_;
  ClassInfo& cls_;
  std::string name_;  // the name this builder registers under

 private:
  BoundFunction* AddToTable(int table_ref, const std::string& qualified, const char* name, std::unique_ptr<Overload> o,
                            bool is_method);
  void AddMember(const char* name);
  void EnableGetters();
  bool reopened_ = false;
  int class_table_ = LUA_NOREF, metatable_ = LUA_NOREF, methods_ = LUA_NOREF, getters_ = LUA_NOREF,
      setters_ = LUA_NOREF, members_ = LUA_NOREF, setfast_ = LUA_NOREF, static_getters_ = LUA_NOREF,
      static_setters_ = LUA_NOREF;
  const void* metatable_ptr_ = nullptr;  // identity of the class metatable (see BoundFunction)
};

template <class T, class Base = void>
class ClassBuilder : public ClassBuilderBase {
 public:
  ClassBuilder(lua_State* L, const char* name) : ClassBuilderBase(L, Prepare(name), BaseInfo()) {
    if constexpr (requires { T::StaticType; }) AddDeclaredFields(T::StaticType);
  }

  // Instance method: a member pointer or a callable taking the object first (T&, const T&, T*).
  template <class F>
  ClassBuilder& Method(const char* name, F f) {
    AddMethod(name, MakeMethodOverload<T>(std::move(f)));
    return *this;
  }
  // The same with the function fixed at compile time (`.Method<&T::f>("f")`): the call inlines
  // into the binding's entry instead of going through a stored pointer.
  template <auto F>
  ClassBuilder& Method(const char* name) {
    AddMethod(name, MakeMethodOverload<T>(FixedFn<F>{}));
    return *this;
  }
  // Static function (also any free function): `Class.name(...)`.
  template <class F>
  ClassBuilder& Static(const char* name, F f) {
    AddStatic(name, MakeStaticOverload(std::move(f)));
    return *this;
  }
  // `.Static<&f>("f")`: fixed at compile time, as Method<F>.
  template <auto F>
  ClassBuilder& Static(const char* name) {
    AddStatic(name, MakeStaticOverload(FixedFn<F>{}));
    return *this;
  }
  // A lua_CFunction that reads the stack itself (self, when a method, at index 1).
  ClassBuilder& RawMethod(const char* name, lua_CFunction f) {
    AddRawMethod(name, f);
    return *this;
  }
  ClassBuilder& RawStatic(const char* name, lua_CFunction f) {
    AddRawStatic(name, f);
    return *this;
  }
  // Metamethod (__add, __eq, __tostring...): called with both operands, like a static.
  template <class F>
  ClassBuilder& Meta(const char* name, F f) {
    AddMeta(name, MakeStaticOverload(std::move(f)));
    return *this;
  }
  // `Class.New(args...)` building a value copy; several calls add overloads.
  template <class... A>
  ClassBuilder& Constructor() {
    return Static("New", [](A... a) { return T(std::forward<A>(a)...); });
  }

  template <class G>
  ClassBuilder& Property(const char* name, G get) {
    AddProperty(name, MakeMethodOverload<T>(std::move(get)), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(const char* name, G get, S set) {
    AddProperty(name, MakeMethodOverload<T>(std::move(get)), MakeMethodOverload<T>(std::move(set)));
    return *this;
  }
  template <class M, class C>
  ClassBuilder& Field(const char* name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    auto get = [member](const T& self) -> const M& { return self.*member; };
    auto set = [member](T& self, M v) { self.*member = std::move(v); };
    AddProperty(name, AsField(MakeMethodOverload<T>(get)), AsField(MakeMethodOverload<T>(set)));
    return *this;
  }
  template <class M, class C>
  ClassBuilder& ReadOnlyField(const char* name, M C::*member) {
    auto get = [member](const T& self) -> const M& { return self.*member; };
    AddProperty(name, AsField(MakeMethodOverload<T>(get)), nullptr);
    return *this;
  }

  template <class G>
  ClassBuilder& StaticProperty(const char* name, G get) {
    AddStaticProperty(name, MakeStaticOverload(std::move(get)), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const char* name, G get, S set) {
    AddStaticProperty(name, MakeStaticOverload(std::move(get)), MakeStaticOverload(std::move(set)));
    return *this;
  }
  template <class M>
  ClassBuilder& StaticField(const char* name, M* var) {
    AddStaticProperty(name, AsField(MakeStaticOverload([var]() -> const M& { return *var; })),
                      AsField(MakeStaticOverload([var](M v) { *var = std::move(v); })));
    return *this;
  }
  // A value fixed at registration: `Class.name`.
  template <class V>
  ClassBuilder& Constant(const char* name, V&& value) {
    Push(L_, std::forward<V>(value));
    AddConstantFromTop(name);
    return *this;
  }
  // A table of numbers inside the class table: `Class.Kind.Kind_A`.
  ClassBuilder& Enum(const char* name, std::initializer_list<EnumValue> values) {
    AddEnum(name, values);
    return *this;
  }

 private:
  static std::unique_ptr<Overload> AsField(std::unique_ptr<Overload> o) {
    o->is_field = true;
    return o;
  }
  static ClassInfo& Prepare(const char* name) {
    ClassInfo& c = ClassOf<T>();
    c.name = name;
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
      c.base = &ClassOf<Base>();
      c.upcast = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    if constexpr (requires { T::StaticType; }) {
      if (T::StaticType) {
        c.engine_type = T::StaticType;
        MapEngineType(T::StaticType, &c);
      }
    }
    return c;
  }
  static const ClassInfo* BaseInfo() {
    if constexpr (std::is_void_v<Base>)
      return nullptr;
    else
      return &ClassOf<Base>();
  }
};

template <class T, class Base = void>
ClassBuilder<T, Base> Class(lua_State* L, const char* name) {
  return ClassBuilder<T, Base>(L, name);
}

// A global table of numbers: `eAS.eAS_Stand == 2`. Adds to the table when it exists.
void Enum(lua_State* L, const char* name, std::initializer_list<EnumValue> values);

// A global function table (namespace-like statics without instances): `Debug.Log(...)`.
class Namespace : public ClassBuilder<Namespace> {
 public:
  Namespace(lua_State* L, const char* name) : ClassBuilder<Namespace>(L, name) {}
};

}  // namespace bind
}  // namespace lt
