/*
 * Finds the live "Bootstrap" component on Helper's main logic object; a missing object,
 * unregistered type, absent component or dead component all end in the same exception.
 */
#include "host/script/script_services.h"

#include <stdexcept>

#include "engine/scene/game_object.h"
#include "host/script/helper.h"

namespace lt {

Component& BootObjectOrThrow() {
  GameObject* logic = Helper::mainLogicObj.get();
  const TypeInfo* type = TypeRegistry::Get().Find("Bootstrap");
  Component* boot = (logic && type) ? logic->GetComponent(type) : nullptr;
  if (!boot || !boot->alive()) throw std::runtime_error("the boot object does not exist");
  return *boot;
}

}  // namespace lt
