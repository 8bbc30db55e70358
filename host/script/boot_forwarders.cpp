/*
 * Keeps one process-wide table of hooks, replaced as a whole, and finds the boot component again
 * on each call, so a boot object that has since been destroyed gives an error.
 */
#include "host/script/boot_forwarders.h"

#include <stdexcept>

#include "engine/scene/game_object.h"
#include "host/script/helper.h"

namespace lt {

void SetBootForwarders(BootForwarders f) { InstalledBootForwarders() = std::move(f); }

BootForwarders& InstalledBootForwarders() {
  static BootForwarders f;
  return f;
}

Component& BootObjectOrThrow() {
  GameObject* logic = Helper::mainLogicObj.get();
  const TypeInfo* type = TypeRegistry::Get().Find("Bootstrap");
  Component* boot = (logic && type) ? logic->GetComponent(type) : nullptr;
  if (!boot || !boot->alive()) throw std::runtime_error("the boot object does not exist");
  return *boot;
}

}  // namespace lt
