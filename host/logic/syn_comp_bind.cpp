// The script API of SynComp (the hero's movement sync) and the wire enumerations its sends use.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/logic/register_logic.h"
#include "host/logic/syn_comp.h"

namespace lt {

#define LT_ENUM_PAIR(name, value) {#name, value},

void RegisterSynCompClasses(LuaState& lua) {
  lua_State* L = lua.L();
  bind::Enum(L, "ENDPOINT", {LT_ENDPOINT_VALUES(LT_ENUM_PAIR)});
  bind::Enum(L, "MSG_MODULEID", {LT_MSG_MODULEID_VALUES(LT_ENUM_PAIR)});
  bind::Enum(L, "MSG_AI_ACTIONID", {LT_MSG_AI_ACTIONID_VALUES(LT_ENUM_PAIR)});
  bind::Class<SynComp, Behaviour>(L, "SynComp")
      .Method("SyncRun", &SynComp::SyncRun)
      .Method("SyncPosition", &SynComp::SyncPosition)
      .Method("SyncOrientation", &SynComp::SyncOrientation)
      .Method("SyncAttack", &SynComp::SyncAttack)
      .Method("SyncAttackPos", &SynComp::SyncAttackPos);
}

#undef LT_ENUM_PAIR

}  // namespace lt
