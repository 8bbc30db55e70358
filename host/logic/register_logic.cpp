#include "host/logic/register_logic.h"

#include "host/logic/main_component.h"
#include "host/logic/syn_comp.h"
#include "host/script/lua_manager.h"

namespace lt {

void RegisterLogicHost() {
  Main::RegisterType();
  SynComp::RegisterType();
  LuaManager& m = LuaManager::Instance();
  m.AddRegistrar("premier", RegisterPremierClasses);
  m.AddRegistrar("sync", RegisterSynCompClasses);
}

}  // namespace lt
