// The script API of LuaMonoBehavior and LuaDataComp.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "engine/ui/controls.h"
#include "host/script/lua_mono_behavior.h"
#include "host/script/register_script.h"

namespace lt {
namespace {

// behaviour:CallLuaFunction(name, ...) -> the function's results, or nothing when the table
// has no such function.
int CallLuaFunction(lua_State* L) {
  return bind::Protect(L, "LuaMonoBehavior:CallLuaFunction", [L]() -> int {
    auto* self = bind::FromBoxPointer<LuaMonoBehavior>(
        bind::CheckClassPointer(L, 1, bind::ClassOf<LuaMonoBehavior>(), false, true));
    std::string name = bind::Check<std::string>(L, 2);
    // Self and name take slots 1 and 2, and the rest are the script's arguments: a call with two
    // of them has top 4, so nargs is 2.
    const int nargs = lua_gettop(L) - 2;
    if (!self->lua_table_) {
      self->NoTableError(name);
      return 0;
    }
    self->lua_table_.push(L);
    lua_getfield(L, -1, name.c_str());
    // Returning 0 tells Lua there are no results, so the table and the non-function value left on
    // the stack are discarded.
    if (!lua_isfunction(L, -1)) return 0;
    // Stack: self name args... table func  ->  func table args...
    lua_insert(L, 3);  // func
    // With two arguments the table was pushed at 5 and the function at 6. The first insert gives
    // func 3, args 4 and 5, table 6; this one gives func 3, table 4, args 5 and 6. Swapping the
    // two inserts would put the table where the function must be.
    lua_insert(L, 4);  // table
    // The extra argument is the table itself. The call removes the function and its arguments, so
    // the results start at slot 3.
    lua_call(L, nargs + 1, LUA_MULTRET);
    return lua_gettop(L) - 2;  // the results, above self and name
  });
}

}  // namespace

// CallLuaFunction is bound raw because it passes on any number of arguments and results, which a
// typed method cannot express.
void RegisterScriptClasses(LuaState& lua) {
  lua_State* L = lua.L();
  bind::Class<LuaMonoBehavior, Behaviour>(L, "LuaMonoBehavior")
      .Property("LuaFile_", &LuaMonoBehavior::LuaFile_, &LuaMonoBehavior::set_LuaFile_)
      .Method("RunLuaFile", &LuaMonoBehavior::RunLuaFile)
      .Method("ReExecuteLuaFile", &LuaMonoBehavior::ReExecuteLuaFile)
      .Method("ExecuteLuaFile", &LuaMonoBehavior::ExecuteLuaFile)
      .Method("GetTable", [](LuaMonoBehavior& b) { return b.lua_table_; })
      .RawMethod("CallLuaFunction", CallLuaFunction)
      .Method("AutoRegister", &LuaMonoBehavior::AutoRegister)
      .Method("Register", [](LuaMonoBehavior& b, const std::string& f) { return b.Register(f); })
      .Method("UnRegister", &LuaMonoBehavior::UnRegister)
      .Method("RegisterFunc", [](LuaMonoBehavior& b, LuaRef func, const std::string& f,
                                 std::optional<std::string> p) { return b.RegisterFunc(func, f, p); })
      .Method("CallRegisterFunc", &LuaMonoBehavior::CallRegisterFunc)
      .Method("Destroy", [](LuaMonoBehavior& b) { b.Destroy(); })
      .Method("AddComponent", &LuaMonoBehavior::AddComponent)
      .Method("AddClick", &LuaMonoBehavior::AddClick)
      .Method("AddToggleChange", &LuaMonoBehavior::AddToggleChange)
      .Method("AddInputChange", &LuaMonoBehavior::AddInputChange)
      .Method("AddWWW", &LuaMonoBehavior::AddWWW)
      .Method("DoString", &LuaMonoBehavior::DoString)
      .Method("AddWaitForEndOfFrame", &LuaMonoBehavior::AddWaitForEndOfFrame)
      .Method("DontDestroyOnLoad", &LuaMonoBehavior::DontDestroyOnLoad);
  // LuaRefresh is bound on the same state here, so one registrar covers it together with the two
  // classes of this function.
  BindLuaRefresh(L);
  bind::Class<LuaDataComp, Behaviour>(L, "LuaDataComp");  // its fields come from its type declaration
}

}  // namespace lt
