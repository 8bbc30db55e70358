// StrecthFuntions for scripts: its declared fields, the moves, `function_info_list` as a list
// of {fun_transform, fun_position_x, fun_position_y, fun_position_z} (read only; recorded when
// it starts), and the EStrecthStatus table.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/strecth_funtions.h"

namespace lt {
namespace bind {
template <>
struct Stack<Function_Info> {
  static void push(lua_State* L, const Function_Info& info) {
    lua_createtable(L, 0, 4);
    Stack<Handle<Transform>>::push(L, info.fun_transform);
    lua_setfield(L, -2, "fun_transform");
    lua_pushnumber(L, info.fun_position_x);
    lua_setfield(L, -2, "fun_position_x");
    lua_pushnumber(L, info.fun_position_y);
    lua_setfield(L, -2, "fun_position_y");
    lua_pushnumber(L, info.fun_position_z);
    lua_setfield(L, -2, "fun_position_z");
  }
};
}  // namespace bind

void BindStrecthFuntions(lua_State* L) {
  bind::Enum(
      L, "EStrecthStatus",
      {{"StrecthStatus_Ined", 0}, {"StrecthStatus_Outing", 1}, {"StrecthStatus_Outed", 2}, {"StrecthStatus_Ining", 3}});
  bind::Class<StrecthFuntions, Behaviour>(L, "StrecthFuntions")
      .Method("StrecthAllIn", [](StrecthFuntions& s, GameObject* go) { s.StrecthAllIn(go); })
      .Method("StrecthAllOut", [](StrecthFuntions& s, GameObject* go) { s.StrecthAllOut(go); })
      .Method("StrecthAll", [](StrecthFuntions& s, GameObject* go) { s.StrecthAll(go); })
      .Method("HideIconWhenIn", &StrecthFuntions::HideIconWhenIn)
      .Method("Step", &StrecthFuntions::Step)
      .Property("function_info_list", [](const StrecthFuntions& s) { return s.function_info_list; });
}

}  // namespace lt
