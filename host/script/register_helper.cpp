/*
 * Wires the helper layer into start-up: component types go into the engine's registry, class
 * registrars go to LuaManager, and the exception reporter receives callbacks for its base address,
 * installation id and extra text. These callbacks sit in one shared LogReporter::Sources object
 * and run only when a report asks for them.
 */
#include "host/script/register_helper.h"

#include "bind/lua_state.h"
#include "host/log/log_reporter.h"
#include "host/script/gm_message.h"
#include "host/script/helper_render.h"
#include "host/script/helper_uuid.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"

namespace lt {
namespace {

// The cached "Main_GetLogReportParam": looked up again when the runtime released it.
std::string ScriptReportParam() {
  static LuaRef cached;
  LuaState* st = LuaManager::Instance().LuaState_();
  // A failed lookup is not cached, so a script that defines the function later is still found on a
  // following call.
  if (!cached.valid() && st) {
    LuaRef f = st->GetGlobal("Main_GetLogReportParam");
    if (f.isFunction()) cached = std::move(f);
  }
  // With no script state, or a global that is not a function, the extra text is empty.
  if (!cached.valid()) return {};
  return cached.Call<std::string>();
}

}  // namespace

void SetReportAddressSource(std::function<std::string()> source) {
  LogReporter::InstalledSources().base_url = std::move(source);
}

void RegisterHelperHost() {
  // The engine and script-host classes first: LogReporter derives from Behaviour.
  RegisterScriptHost();
  FrameTaskHost::RegisterType();
  LogReporter::RegisterType();
  LogReporter::Sources& s = LogReporter::InstalledSources();
  s.uuid = InstallationUUID;
  s.extra_param = ScriptReportParam;
  LuaManager::Instance().AddRegistrar("helper", RegisterHelperClasses);
  LuaManager::Instance().AddRegistrar("helper-render", RegisterHelperRenderOperations);
}

}  // namespace lt
