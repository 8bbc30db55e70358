// Boxes, class metatables and the object identity cache (see userdata.h for the invariants).
#include "bind/userdata.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bind/registry_keys.h"
#include "engine/core/type_registry.h"

namespace lt::bind {

namespace {
std::unordered_map<const TypeInfo*, const ClassInfo*>& EngineTypes() {
  static std::unordered_map<const TypeInfo*, const ClassInfo*> map;
  return map;
}
}  // namespace

void MapEngineType(const TypeInfo* type, const ClassInfo* cls) { EngineTypes().emplace(type, cls); }

const ClassInfo* BoxClass(lua_State* L, int idx, Box** box) {
  void* ud = lua_touserdata(L, idx);
  if (!ud || lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) < sizeof(Box) || !lua_getmetatable(L, idx))
    return nullptr;
  lua_pushlightuserdata(L, ClassKey());
  lua_rawget(L, -2);
  auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  // Scripts can read a class metatable and copy its fields, key included, onto a userdata of
  // their own (newproxy): only the metatable this state registered for the class proves a box.
  if (cls) {
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_rawequal(L, -1, -2)) cls = nullptr;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (cls && box) *box = static_cast<Box*>(ud);
  return cls;
}

void* CastBox(const Box* box, const ClassInfo* from, const ClassInfo* to) {
  void* p = box->ptr;
  if (box->kind == Box::ObjectRef) return p;
  for (const ClassInfo* c = from; c && c != to; c = c->base) p = c->upcast ? c->upcast(p) : p;
  return p;
}

void PushClassMetatable(lua_State* L, const ClassInfo& cls) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    throw std::logic_error(std::string("class ") + cls.display_name() + " is not registered in this Lua state");
  }
}

bool HasClassMetatable(lua_State* L, const ClassInfo& cls) {
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&cls));
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool has = lua_istable(L, -1);
  lua_pop(L, 1);
  return has;
}

void PushObject(lua_State* L, Object* obj, const ClassInfo& static_cls) {
  if (!obj || !obj->alive()) {
    lua_pushnil(L);
    return;
  }
  lua_checkstack(L, 4);
  // The identity cache: weak-valued registry table keyed by the object's address. An entry
  // keeps no reference of its own; the userdata retains the object, so the address cannot be
  // reused while the entry exists.
  lua_pushlightuserdata(L, ObjectCacheKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, obj);
  lua_rawget(L, -2);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  const ClassInfo* cls = &static_cls;
  for (const TypeInfo* t = obj->type_info(); t; t = t->base) {
    auto it = EngineTypes().find(t);
    if (it != EngineTypes().end() && it->second->IsA(&static_cls) && HasClassMetatable(L, *it->second)) {
      cls = it->second;
      break;
    }
  }
  PushClassMetatable(L, *cls);  // throws before anything is allocated or retained
  auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
  box->kind = Box::ObjectRef;
  box->ptr = obj;
  box->destroy = nullptr;
  obj->retain();
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);  // the metatable
  lua_pushlightuserdata(L, obj);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);  // cache[obj] = ud
  lua_remove(L, -2);  // the cache
}

void PushPointer(lua_State* L, void* p, const ClassInfo& cls) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  PushClassMetatable(L, cls);
  auto* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
  box->kind = Box::Pointer;
  box->ptr = p;
  box->destroy = nullptr;
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
}

void* NewValueBox(lua_State* L, const ClassInfo& cls, size_t size, Box** box) {
  PushClassMetatable(L, cls);
  auto* b = static_cast<Box*>(lua_newuserdata(L, kBoxValueOffset + size));
  b->kind = Box::Value;
  b->ptr = reinterpret_cast<char*>(b) + kBoxValueOffset;
  b->destroy = nullptr;
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
  *box = b;
  return b->ptr;
}

std::string DescribeValue(lua_State* L, int idx) {
  if (const ClassInfo* cls = BoxClass(L, idx, nullptr)) return cls->display_name();
  if (lua_type(L, idx) == LUA_TNONE) return "no value";
  return luaL_typename(L, idx);
}

void* CheckClassPointer(lua_State* L, int idx, const ClassInfo& cls, bool allow_nil, bool dead_is_error) {
  Box* box = nullptr;
  const ClassInfo* have = BoxClass(L, idx, &box);
  if (!have || !have->IsA(&cls)) {
    if (allow_nil && lua_type(L, idx) <= LUA_TNIL) return nullptr;
    throw ArgError(std::string(cls.display_name()) + " expected, got " + DescribeValue(L, idx));
  }
  if (box->kind == Box::ObjectRef && !static_cast<Object*>(box->ptr)->alive()) {
    if (dead_is_error) throw ArgError("object destroyed");
    return nullptr;
  }
  return CastBox(box, have, &cls);
}

bool IsClass(lua_State* L, int idx, const ClassInfo& cls) {
  const ClassInfo* have = BoxClass(L, idx, nullptr);
  return have && have->IsA(&cls);
}

}  // namespace lt::bind
