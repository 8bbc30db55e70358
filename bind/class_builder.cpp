// Class registration (see class_builder.h). Per state and class:
//   registry[&ClassInfo]  = the class metatable, holding
//     [ClassKey]   light userdata of the ClassInfo (the identity checked for every userdata)
//     __index      the ".members" table itself while neither the class nor a base has a
//                  property (method lookups then never leave the VM); else the ".index"
//                  closure(members), which returns methods and runs getters
//     __newindex   closure(setfast, getters, name)
//     __gc, __eq, __tostring   shared functions of all boxes
//     ".methods" ".getters" ".setters"   the bound functions by name
//     ".members"   what instance reads find: method name -> its closure, property name ->
//                  light userdata of the getter's BoundFunction (owned by the closure in
//                  ".getters"). A method wins over a property of the same name.
//     ".setfast"   what instance writes find: property name -> light userdata of the setter's
//                  BoundFunction (owned by the closure in ".setters")
//     ".hasget"    true once the class or a base has a property
//   All these tables of a derived class fall back to its base's through their own metatables.
//   registry[ClassListKey] = every class metatable of the state, so that a base gaining its
//   first property switches the __index of the classes already derived from it.
//   _G[name] = the class table (statics, constants, enums), whose metatable holds
//     __index closure(static getters, base class table); __newindex closure(static setters, static getters)
#include "bind/class_builder.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bind/registry_keys.h"
#include "engine/core/type_registry.h"

namespace lt::bind {

namespace {

// ---- declared fields ----

const char* FieldKindName(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::Bool:
      return "boolean";
    case FieldKind::Int:
      return "integer";
    case FieldKind::Float:
      return "number";
    case FieldKind::String:
      return "string";
    case FieldKind::Vector2:
      return "Vector2";
    case FieldKind::Vector3:
      return "Vector3";
    case FieldKind::Vector4:
      return "Vector4";
    case FieldKind::Quaternion:
      return "Quaternion";
    case FieldKind::Color:
      return "Color";
    case FieldKind::Reference:
      return nullptr;
  }
  return "any";
}

std::string FieldTypeName(const FieldInfo& f) {
  if (const char* k = FieldKindName(f)) return k;
  return f.ref.type_name ? f.ref.type_name() : std::string("Object");
}

void PushFieldValue(lua_State* L, const FieldValue& v) {
  std::visit(
      [L](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>)
          lua_pushnil(L);
        else if constexpr (std::is_same_v<X, bool>)
          lua_pushboolean(L, x);
        else if constexpr (std::is_same_v<X, int64_t>)
          lua_pushnumber(L, static_cast<lua_Number>(x));
        else if constexpr (std::is_same_v<X, double>)
          lua_pushnumber(L, x);
        else if constexpr (std::is_same_v<X, std::string>)
          lua_pushlstring(L, x.data(), x.size());
        else if constexpr (std::is_same_v<X, ObjectRef>)
          PushObject(L, x.object.raw(), ClassOf<Object>());
        else
          PushValue<X>(L, x);
      },
      v);
}

// The value at idx as field f stores it, read as `.Field` reads the member's C++ type.
FieldValue ReadFieldValue(lua_State* L, int idx, const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::Bool:
      return Stack<bool>::check(L, idx);
    case FieldKind::Int: {
      const double d = std::trunc(Stack<double>::check(L, idx));
      if (!(d >= f.int_min && d <= f.int_max)) throw ArgError("number has no integer representation in range");
      return static_cast<int64_t>(d);
    }
    case FieldKind::Float:
      return Stack<double>::check(L, idx);
    case FieldKind::String:
      return Stack<std::string>::check(L, idx);
    case FieldKind::Vector2:
      return Stack<Vector2>::check(L, idx);
    case FieldKind::Vector3:
      return Stack<Vector3>::check(L, idx);
    case FieldKind::Vector4:
      return Stack<Vector4>::check(L, idx);
    case FieldKind::Quaternion:
      return Stack<Quaternion>::check(L, idx);
    case FieldKind::Color:
      return Stack<Color>::check(L, idx);
    case FieldKind::Reference: {
      if (IsNoneOrNil(L, idx)) return ObjectRef{};
      Box* box = nullptr;
      const ClassInfo* cls = BoxClass(L, idx, &box);
      if (!cls || !cls->is_object) throw ArgError(TypeMismatch(L, idx, FieldTypeName(f).c_str()));
      auto* o = static_cast<Object*>(box->ptr);
      if (!o || !o->alive()) return ObjectRef{};  // a destroyed object reads as none, as it pushes
      if (f.ref.accepts && !f.ref.accepts(o)) throw ArgError(TypeMismatch(L, idx, FieldTypeName(f).c_str()));
      return ObjectRef{Handle<Object>(o)};
    }
  }
  throw ArgError("field of an unknown kind");
}

struct DeclaredFieldGet final : Overload {
  DeclaredFieldGet(const FieldInfo& f, const ClassInfo& cls) : field(f) {
    nargs = 0;
    is_field = true;
    from_registry = true;
    self_class = &cls;
    signature = [&f] { return "() -> " + FieldTypeName(f); };
  }
  bool Matches(lua_State*, int) const override { return true; }
  int Call(lua_State* L, int, void* self) const override {
    PushFieldValue(L, field.get(*static_cast<const Object*>(self)));
    return 1;
  }
  const FieldInfo& field;
};

struct DeclaredFieldSet final : Overload {
  DeclaredFieldSet(const FieldInfo& f, const ClassInfo& cls) : field(f) {
    nargs = 1;
    is_field = true;
    from_registry = true;
    self_class = &cls;
    signature = [&f] { return "(" + FieldTypeName(f) + ")"; };
  }
  bool Matches(lua_State*, int) const override { return true; }
  int Call(lua_State* L, int first, void* self) const override {
    FieldValue v;
    try {
      v = ReadFieldValue(L, first, field);
    } catch (const ArgError& e) {
      ThrowBadArgument(1, e);
    }
    field.set(*static_cast<Object*>(self), v);
    return 0;
  }
  const FieldInfo& field;
};

// Instance reads of a class with properties: one lookup in the members table (raw for a root
// class, whose members table has no fallback); a method (or nil) is returned as found, a
// getter runs in place on (self). Only this layer puts light userdata there (scripts cannot
// make them), so a light userdata is always a getter.
template <bool chained>
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if constexpr (chained)
    lua_gettable(L, lua_upvalueindex(1));
  else
    lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
  auto* getter = static_cast<const BoundFunction*>(lua_touserdata(L, -1));
  // A getter reads no arguments and returns what it pushes last: (self, key, light) is fine.
  if (getter->single && getter->single->direct_of) return getter->single->direct_of(L, getter);
  lua_settop(L, 1);
  return InvokeBound(L, getter);
}

// Instance writes, the reads' way: one lookup in the ".setfast" table (raw for a root class)
// finds the setter's BoundFunction as a light userdata, which runs in place on
// (self, key, value). Anything else there (nil) is an unknown or read-only key.
template <bool chained>
int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if constexpr (chained)
    lua_gettable(L, lua_upvalueindex(1));
  else
    lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) [[likely]] {
    auto* setter = static_cast<const BoundFunction*>(lua_touserdata(L, -1));
    if (setter->single && setter->single->direct_set_of) return setter->single->direct_set_of(L, setter);
    lua_settop(L, 3);
    lua_remove(L, 2);
    InvokeBound(L, setter);
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  bool read_only = !lua_isnil(L, -1);
  lua_pop(L, 1);
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : luaL_typename(L, 2);
  return luaL_error(L, read_only ? "%s.%s is read-only" : "%s.%s: no such field or property",
                    lua_tostring(L, lua_upvalueindex(3)), key);
}

int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) {
    lua_call(L, 0, 1);
    return 1;
  }
  if (!lua_istable(L, lua_upvalueindex(2))) return 1;
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  return 1;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  if (!lua_isnil(L, -1))
    return luaL_error(L, "%s.%s is read-only", lua_tostring(L, lua_upvalueindex(3)),
                      lua_isstring(L, 2) ? lua_tostring(L, 2) : "?");
  lua_pop(L, 1);
  lua_rawset(L, 1);  // scripts may add their own functions to class tables
  return 0;
}

int BoxGc(lua_State* L) {
  auto* box = static_cast<Box*>(lua_touserdata(L, 1));
  if (!box) return 0;
  if (box->kind == Box::Value && box->destroy) {
    box->destroy(box->ptr);
    box->destroy = nullptr;
  } else if (box->kind == Box::ObjectRef && box->ptr) {
    Object* obj = static_cast<Object*>(box->ptr);
    box->kind = Box::Pointer;
    box->ptr = nullptr;
    obj->release();
  }
  return 0;
}

int BoxEq(lua_State* L) {
  Box *a = nullptr, *b = nullptr;
  if (!BoxClass(L, 1, &a) || !BoxClass(L, 2, &b)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, a->kind != Box::Value && a->ptr == b->ptr);
  return 1;
}

int BoxToString(lua_State* L) {
  Box* box = nullptr;
  const ClassInfo* cls = BoxClass(L, 1, &box);
  if (!cls) return luaL_error(L, "bad self for __tostring");
  if (box->kind == Box::ObjectRef) {
    auto* obj = static_cast<Object*>(box->ptr);
    if (!obj || !obj->alive())
      lua_pushfstring(L, "null (%s)", cls->display_name());
    else
      lua_pushfstring(L, "%s (%s)", obj->name().c_str(), cls->display_name());
  } else {
    lua_pushfstring(L, "%s: %p", cls->display_name(), box->ptr);
  }
  return 1;
}

void PushShared(lua_State* L, void* key, lua_CFunction f) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, f);
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// New table whose lookups fall back to `base_field` of the base metatable at index base_mt (0: none).
void NewChainedTable(lua_State* L, int base_mt, const char* field) {
  lua_newtable(L);
  if (base_mt) {
    lua_createtable(L, 0, 1);
    lua_getfield(L, base_mt, field);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
  }
}

int RefTop(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

}  // namespace

void* ClassKey() {
  static char key;
  return &key;
}
void* ObjectCacheKey() {
  static char key;
  return &key;
}
void* StateKey() {
  static char key;
  return &key;
}
void* EqKey() {
  static char key;
  return &key;
}
void* GcKey() {
  static char key;
  return &key;
}
void* ToStringKey() {
  static char key;
  return &key;
}
void* ClassListKey() {
  static char key;
  return &key;
}

ClassBuilderBase::ClassBuilderBase(lua_State* L, ClassInfo& cls, const ClassInfo* base) : L_(L), cls_(cls) {
  StackGuard guard(L);
  name_ = cls.name;
  int base_mt = 0;
  if (base) {
    if (!HasClassMetatable(L, *base))
      throw std::logic_error("base class " + std::string(base->display_name()) + " of " + name_ +
                             " must be registered first");
    PushClassMetatable(L, *base);
    base_mt = lua_gettop(L);
  }
  if (HasClassMetatable(L, cls)) {
    // Reopened: add to the existing tables.
    reopened_ = true;
    PushClassMetatable(L, cls);
    int mt = lua_gettop(L);
    lua_getfield(L, mt, ".methods");
    methods_ = RefTop(L);
    lua_getfield(L, mt, ".getters");
    getters_ = RefTop(L);
    lua_getfield(L, mt, ".setters");
    setters_ = RefTop(L);
    lua_getfield(L, mt, ".members");
    members_ = RefTop(L);
    lua_getfield(L, mt, ".setfast");
    setfast_ = RefTop(L);
    metatable_ptr_ = lua_topointer(L, mt);
    lua_pushvalue(L, mt);
    metatable_ = RefTop(L);
  } else {
    lua_newtable(L);
    int mt = lua_gettop(L);
    lua_pushlightuserdata(L, ClassKey());
    lua_pushlightuserdata(L, &cls);
    lua_rawset(L, mt);
    NewChainedTable(L, base_mt, ".methods");
    int methods = lua_gettop(L);
    NewChainedTable(L, base_mt, ".getters");
    int getters = lua_gettop(L);
    NewChainedTable(L, base_mt, ".setters");
    int setters = lua_gettop(L);
    NewChainedTable(L, base_mt, ".members");
    int members = lua_gettop(L);
    NewChainedTable(L, base_mt, ".setfast");
    int setfast = lua_gettop(L);
    lua_pushvalue(L, methods);
    lua_setfield(L, mt, ".methods");
    lua_pushvalue(L, getters);
    lua_setfield(L, mt, ".getters");
    lua_pushvalue(L, setters);
    lua_setfield(L, mt, ".setters");
    lua_pushvalue(L, members);
    lua_setfield(L, mt, ".members");
    lua_pushvalue(L, setfast);
    lua_setfield(L, mt, ".setfast");
    lua_pushvalue(L, members);
    lua_pushcclosure(L, base_mt ? InstanceIndex<true> : InstanceIndex<false>, 1);
    lua_setfield(L, mt, ".index");
    bool has_get = false;
    if (base_mt) {
      lua_getfield(L, base_mt, ".hasget");
      has_get = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    lua_pushboolean(L, has_get);
    lua_setfield(L, mt, ".hasget");
    if (has_get)
      lua_getfield(L, mt, ".index");
    else
      lua_pushvalue(L, members);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, setfast);
    lua_pushvalue(L, getters);
    lua_pushstring(L, name_.c_str());
    lua_pushcclosure(L, base_mt ? InstanceNewIndex<true> : InstanceNewIndex<false>, 3);
    lua_setfield(L, mt, "__newindex");
    PushShared(L, GcKey(), BoxGc);
    lua_setfield(L, mt, "__gc");
    PushShared(L, EqKey(), BoxEq);
    lua_setfield(L, mt, "__eq");
    PushShared(L, ToStringKey(), BoxToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushstring(L, name_.c_str());
    lua_setfield(L, mt, "__name");
    lua_pushlightuserdata(L, &cls);
    lua_pushvalue(L, mt);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, ClassListKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlightuserdata(L, ClassListKey());
      lua_pushvalue(L, -2);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, mt);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
    lua_pushvalue(L, methods);
    methods_ = RefTop(L);
    lua_pushvalue(L, getters);
    getters_ = RefTop(L);
    lua_pushvalue(L, setters);
    setters_ = RefTop(L);
    lua_pushvalue(L, members);
    members_ = RefTop(L);
    lua_pushvalue(L, setfast);
    setfast_ = RefTop(L);
    metatable_ptr_ = lua_topointer(L, mt);
    lua_pushvalue(L, mt);
    metatable_ = RefTop(L);
  }

  // The class table.
  lua_getglobal(L, name_.c_str());
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name_.c_str());
  }
  int ct = lua_gettop(L);
  if (lua_getmetatable(L, ct)) {
    lua_getfield(L, -1, ".sget");
    lua_getfield(L, -2, ".sset");
    if (lua_istable(L, -1) && lua_istable(L, -2)) {
      static_setters_ = RefTop(L);
      static_getters_ = RefTop(L);
    }
    lua_settop(L, ct);
  }
  if (static_getters_ == LUA_NOREF) {
    lua_createtable(L, 0, 4);
    int cmt = lua_gettop(L);
    lua_newtable(L);
    int sget = lua_gettop(L);
    lua_newtable(L);
    int sset = lua_gettop(L);
    lua_pushvalue(L, sget);
    lua_setfield(L, cmt, ".sget");
    lua_pushvalue(L, sset);
    lua_setfield(L, cmt, ".sset");
    lua_pushvalue(L, sget);
    if (base)
      lua_getglobal(L, base->name.c_str());
    else
      lua_pushnil(L);
    lua_pushcclosure(L, StaticIndex, 2);
    lua_setfield(L, cmt, "__index");
    lua_pushvalue(L, sset);
    lua_pushvalue(L, sget);
    lua_pushstring(L, name_.c_str());
    lua_pushcclosure(L, StaticNewIndex, 3);
    lua_setfield(L, cmt, "__newindex");
    lua_pushvalue(L, cmt);
    lua_setmetatable(L, ct);
    lua_pushvalue(L, sget);
    static_getters_ = RefTop(L);
    lua_pushvalue(L, sset);
    static_setters_ = RefTop(L);
  }
  lua_pushvalue(L, ct);
  class_table_ = RefTop(L);
}

ClassBuilderBase::~ClassBuilderBase() {
  for (int r :
       {class_table_, metatable_, methods_, getters_, setters_, members_, setfast_, static_getters_, static_setters_})
    if (r != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, r);
}

BoundFunction* ClassBuilderBase::AddToTable(int table_ref, const std::string& qualified, const char* name,
                                            std::unique_ptr<Overload> o, bool is_method) {
  StackGuard guard(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, table_ref);
  int t = lua_gettop(L_);
  lua_pushstring(L_, name);
  lua_rawget(L_, t);
  BoundFunction* bf = ToBoundFunction(L_, -1);
  // A declared field gives way to the binding's own accessor of that name.
  if (bf && bf->single && bf->single->from_registry && !o->from_registry) bf = nullptr;
  if (!bf) {
    // A name's first overload gets its own direct C function.
    bf = PushBoundFunction(L_, qualified, is_method, o->direct ? o->direct : Dispatch);
    if (is_method) {
      bf->self_class = &cls_;
      bf->self_metatable = metatable_ptr_;
    }
    bf->Add(std::move(o));
    lua_setfield(L_, t, name);
    return bf;
  }
  bf->Add(std::move(o));
  if (lua_tocfunction(L_, -1) != Dispatch) {
    // From the second overload on, the name selects among them.
    PushDispatchClosure(L_, lua_gettop(L_));
    lua_setfield(L_, t, name);
  }
  return bf;
}

// members[name] = the method's closure, replacing a property of the same name.
void ClassBuilderBase::AddMember(const char* name) {
  StackGuard guard(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, members_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, methods_);
  lua_getfield(L_, -1, name);
  lua_setfield(L_, -3, name);
}

void ClassBuilderBase::AddMethod(const char* name, std::unique_ptr<Overload> o) {
  AddToTable(methods_, name_ + ":" + name, name, std::move(o), true);
  AddMember(name);
}

void ClassBuilderBase::AddStatic(const char* name, std::unique_ptr<Overload> o) {
  AddToTable(class_table_, name_ + "." + name, name, std::move(o), false);
}

void ClassBuilderBase::AddMeta(const char* name, std::unique_ptr<Overload> o) {
  AddToTable(metatable_, name_ + "." + name, name, std::move(o), false);
}

void ClassBuilderBase::AddRawMethod(const char* name, lua_CFunction f) {
  AddToTable(methods_, name_ + ":" + name, name, std::make_unique<RawOverload>(f), false);
  AddMember(name);
}

void ClassBuilderBase::AddRawStatic(const char* name, lua_CFunction f) {
  AddToTable(class_table_, name_ + "." + name, name, std::make_unique<RawOverload>(f), false);
}

void ClassBuilderBase::AddProperty(const char* name, std::unique_ptr<Overload> get, std::unique_ptr<Overload> set) {
  if (get) {
    BoundFunction* getter = AddToTable(getters_, name_ + "." + name, name, std::move(get), true);
    StackGuard guard(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, methods_);
    lua_getfield(L_, -1, name);  // through the bases: their methods win too, as before
    bool shadowed = !lua_isnil(L_, -1);
    lua_settop(L_, guard.top());
    if (!shadowed) {
      lua_rawgeti(L_, LUA_REGISTRYINDEX, members_);
      lua_pushlightuserdata(L_, getter);
      lua_setfield(L_, -2, name);
    }
    EnableGetters();
    if (!set && getter->single && !getter->single->from_registry) {
      // A read-only accessor replacing a declared field: the field's setter goes too.
      lua_rawgeti(L_, LUA_REGISTRYINDEX, setters_);
      lua_pushstring(L_, name);
      lua_rawget(L_, -2);
      const BoundFunction* old = ToBoundFunction(L_, -1);
      lua_pop(L_, 1);
      if (old && old->single && old->single->from_registry) {
        lua_pushnil(L_);
        lua_setfield(L_, -2, name);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, setfast_);
        lua_pushnil(L_);
        lua_setfield(L_, -2, name);
      }
      lua_settop(L_, guard.top());
    }
  }
  if (set) {
    BoundFunction* setter = AddToTable(setters_, name_ + "." + name, name, std::move(set), true);
    StackGuard guard(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, setfast_);
    lua_pushlightuserdata(L_, setter);
    lua_setfield(L_, -2, name);
  }
}

// From the first property on, instance reads of this class and of every class already
// derived from it in this state go through the ".index" closure.
void ClassBuilderBase::EnableGetters() {
  StackGuard guard(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, metatable_);
  lua_getfield(L_, -1, ".hasget");
  if (lua_toboolean(L_, -1)) return;
  lua_pushlightuserdata(L_, ClassListKey());
  lua_rawget(L_, LUA_REGISTRYINDEX);
  int list = lua_gettop(L_);
  for (int i = 1, n = static_cast<int>(lua_objlen(L_, list)); i <= n; ++i) {
    lua_rawgeti(L_, list, i);
    int mt = lua_gettop(L_);
    lua_pushlightuserdata(L_, ClassKey());
    lua_rawget(L_, mt);
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L_, -1));
    if (cls && cls->IsA(&cls_)) {
      lua_pushboolean(L_, 1);
      lua_setfield(L_, mt, ".hasget");
      lua_getfield(L_, mt, ".index");
      lua_setfield(L_, mt, "__index");
    }
    lua_settop(L_, list);
  }
}

void ClassBuilderBase::AddDeclaredFields(const TypeInfo* type) {
  if (!type || reopened_) return;
  const TypeInfo* stop = nullptr;
  for (const ClassInfo* c = cls_.base; c && !stop; c = c->base) stop = c->engine_type;
  std::vector<const FieldInfo*> fields;
  for (const TypeInfo* t = type; t && t != stop; t = t->base)
    for (const FieldInfo& f : t->fields) {
      bool seen = false;  // a derived type's field of the same name wins
      for (const FieldInfo* g : fields) seen = seen || g->name == f.name;
      if (!seen) fields.push_back(&f);
    }
  for (const FieldInfo* f : fields)
    AddProperty(f->name.c_str(), f->get ? std::make_unique<DeclaredFieldGet>(*f, cls_) : nullptr,
                f->set ? std::make_unique<DeclaredFieldSet>(*f, cls_) : nullptr);
}

void ClassBuilderBase::AddStaticProperty(const char* name, std::unique_ptr<Overload> get,
                                         std::unique_ptr<Overload> set) {
  if (get) AddToTable(static_getters_, name_ + "." + name, name, std::move(get), false);
  if (set) AddToTable(static_setters_, name_ + "." + name, name, std::move(set), false);
}

void ClassBuilderBase::AddConstantFromTop(const char* name) {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, class_table_);
  lua_pushstring(L_, name);
  lua_pushvalue(L_, -3);
  lua_rawset(L_, -3);
  lua_pop(L_, 2);
}

static void FillEnum(lua_State* L, std::initializer_list<EnumValue> values) {
  for (const EnumValue& v : values) {
    lua_pushnumber(L, v.value);
    lua_setfield(L, -2, v.name);
  }
}

void ClassBuilderBase::AddEnum(const char* name, std::initializer_list<EnumValue> values) {
  StackGuard guard(L_);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, class_table_);
  lua_pushstring(L_, name);
  lua_rawget(L_, -2);
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    lua_newtable(L_);
    lua_pushstring(L_, name);
    lua_pushvalue(L_, -2);
    lua_rawset(L_, -4);
  }
  FillEnum(L_, values);
}

void Enum(lua_State* L, const char* name, std::initializer_list<EnumValue> values) {
  StackGuard guard(L);
  lua_getglobal(L, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
  }
  FillEnum(L, values);
}

}  // namespace lt::bind
