#include "host/logic/register_logic.h"

#include "bind/lua_state.h"
#include "host/data/data_bind.h"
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
  // The data tables have no owner here; the data folder sits below the script runtime, so
  // its registrar is added on its behalf.
  m.AddRegistrar("data", [](LuaState& lua) { BindCsvTables(lua.L()); });
}

}  // namespace lt
