#include "host/script/register_script.h"

#include "bind/engine_bind.h"
#include "bind/lua_state.h"
#include "engine/assets/asset.h"
#include "engine/stats/fps_counter.h"
#include "engine/ui/widgets.h"
#include "host/log/log_reporter.h"
#include "host/log/log_services.h"
#include "host/script/gm_message.h"
#include "host/script/helper_render.h"
#include "host/script/helper_scene.h"
#include "host/script/helper_sound.h"
#include "host/script/host_objects.h"
#include "host/script/lua_frame_driver.h"
#include "host/script/lua_manager.h"
#include "host/script/lua_mono_behavior.h"
#include "host/script/lua_refresh.h"

namespace lt {
namespace {

// The exception reports' extra text: the cached "Main_GetLogReportParam", looked up again
// when the runtime released it.
class ScriptReportParam final : public ReportParam {
 public:
  std::string ExtraReportParam() override {
    LuaState* st = LuaManager::Instance().LuaState_();
    if (!cached_.valid() && st) {
      LuaRef f = st->GetGlobal("Main_GetLogReportParam");
      if (f.isFunction()) cached_ = std::move(f);
    }
    if (!cached_.valid()) return {};
    return cached_.Call<std::string>();
  }

 private:
  LuaRef cached_;
};

}  // namespace

void RegisterScriptHost() {
  // The engine's types first: templates and AddComponent by name read them before any script
  // state exists, and the script host's components derive from Behaviour.
  RegisterComponentTypes();
  RegisterAssetTypes();
  RegisterUITypes();
  LuaMonoBehavior::RegisterType();
  LuaMonoBehaviorEx::RegisterType();
  LuaDataComp::RegisterType();
  LuaFrameDriver::RegisterType();
  LuaRefresh::RegisterType();
  RegisterStatsTypes();  // FPSCounter, the host of the long frame tasks (GMMessage posts)
  LogReporter::RegisterType();
  static ScriptReportParam reportParam;
  Service<ReportParam>::Provide(&reportParam);
  LuaManager& m = LuaManager::Instance();
  m.AddRegistrar("engine", [](LuaState& lua) { bind::RegisterEngine(lua.L()); });
  m.AddRegistrar("script", RegisterScriptClasses);
  // After the engine's classes: wraps their Destroy functions.
  m.AddRegistrar("host-objects", RegisterHostObjectGuard);
  m.AddRegistrar("helper", RegisterHelperClasses);
  m.AddRegistrar("helper-sound", RegisterHelperSound);
  m.AddRegistrar("helper-render", RegisterHelperRenderOperations);
  m.AddRegistrar("helper-scene", RegisterHelperSceneShortcuts);
}

}  // namespace lt
