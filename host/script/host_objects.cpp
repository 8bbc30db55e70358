#include "host/script/host_objects.h"

#include <stdexcept>
#include <utility>

#include "bind/class_builder.h"
#include "bind/lua.h"
#include "bind/lua_state.h"
#include "bind/stack.h"
#include "engine/core/type_registry.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "host/script/script_services.h"

namespace lt {
namespace {

bool IsBootType(const Object* o) {
  const TypeInfo* boot = TypeRegistry::Get().Find("Bootstrap");
  return boot && o->type_info() && o->type_info()->IsA(boot);
}

// The engine's own Destroy with the refusal in front (a refusal reaches the script as the
// Lua error "Object.Destroy: the boot object ... belongs to the host ...").
template <void (*Destroyer)(Object*)>
void GuardedDestroy(Object* o) {
  if (!o) return;
  const std::string why = WhyHostOwned(o);
  if (!why.empty()) throw std::runtime_error(why);
  Destroyer(o);
}

}  // namespace

GameObject* BootObject() {
  BootObjectSource* source = Service<BootObjectSource>::Find();
  GameObject* go = source ? source->BootObject() : nullptr;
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
  {
    bind::StackGuard guard(L);
    lua_getglobal(L, "Object");
    if (!lua_istable(L, -1)) return;
    // Dropped first, so that the names below are new functions rather than extra overloads.
    for (const char* name : {"Destroy", "DestroyImmediate"}) {
      lua_pushstring(L, name);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
  }
  bind::Class<Object>(L, "Object")
      .Static("Destroy", &GuardedDestroy<&Destroy>)
      .Static("DestroyImmediate", &GuardedDestroy<&DestroyImmediate>);
}

}  // namespace lt
