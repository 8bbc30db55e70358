#include "host/script/host_objects.h"

#include <utility>

#include "bind/errors.h"
#include "bind/lua.h"
#include "bind/lua_state.h"
#include "bind/stack.h"
#include "engine/core/type_registry.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {
namespace {

std::function<GameObject*()>& Source() {
  static std::function<GameObject*()> source;
  return source;
}

bool IsBootType(const Object* o) {
  const TypeInfo* boot = TypeRegistry::Get().Find("Bootstrap");
  return boot && o->type_info() && o->type_info()->IsA(boot);
}

// Upvalue 1: the binding's own function; upvalue 2: its name for messages.
int GuardedDestroy(lua_State* L) {
  bool refused = false;
  if (lua_type(L, 1) == LUA_TUSERDATA) {
    std::string why;
    try {
      if (const Object* target = bind::Check<Object*>(L, 1)) why = WhyHostOwned(target);
    } catch (const std::exception&) {
      // Not an engine object (or a destroyed one): the binding's own checks answer.
    }
    if (!why.empty()) {
      luaL_where(L, 1);
      lua_pushfstring(L, "%s: %s", lua_tostring(L, lua_upvalueindex(2)), why.c_str());
      lua_concat(L, 2);
      refused = true;
    }
  }
  if (refused) return lua_error(L);  // nothing with a destructor is alive here
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

}  // namespace

void SetBootObjectSource(std::function<GameObject*()> source) { Source() = std::move(source); }

GameObject* BootObject() {
  GameObject* go = Source() ? Source()() : nullptr;
  return go && go->alive() ? go : nullptr;
}

std::string WhyHostOwned(const Object* target) {
  GameObject* boot = BootObject();
  if (!boot || !target || !target->alive()) return {};
  const std::string what = "the boot object \"" + boot->name() + "\" belongs to the host";
  if (target == boot) return what + " and cannot be destroyed by scripts";
  if (const auto* c = dynamic_cast<const Component*>(target)) {
    if (c->gameObject() != boot) return {};
    if (IsBootType(c)) return what + "; its Bootstrap cannot be destroyed by scripts";
    if (dynamic_cast<const Transform*>(c)) return what + "; its Transform cannot be destroyed by scripts";
    return {};
  }
  // An ancestor takes the boot object with it.
  for (Transform* t = boot->transform() ? boot->transform()->parent() : nullptr; t; t = t->parent())
    if (t->gameObject() == target)
      return what + "; \"" + target->name() + "\" holds it and cannot be destroyed by scripts";
  return {};
}

void RegisterHostObjectGuard(LuaState& lua) {
  lua_State* L = lua.L();
  bind::StackGuard guard(L);
  lua_getglobal(L, "Object");
  if (!lua_istable(L, -1)) return;
  const int t = lua_gettop(L);
  for (const char* name : {"Destroy", "DestroyImmediate"}) {
    lua_pushstring(L, name);
    lua_rawget(L, t);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      continue;
    }
    lua_pushfstring(L, "Object.%s", name);
    lua_pushcclosure(L, GuardedDestroy, 2);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, t);
  }
}

}  // namespace lt
