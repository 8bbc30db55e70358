// Helper's part of start-up: the component types it adds to the engine's type registry
// (FrameTaskHost, LogReporter), its classes for the scripts (Helper, eGraphicsLevel, GMMessage,
// WWWForm, LogReporter; added to LuaManager's registrars after the script host's own), and
// the sources of the exception reports that this folder can supply (installation id and the
// scripts' "Main_GetLogReportParam").
#pragma once

#include <functional>
#include <string>

struct lua_State;

namespace lt {
class LuaState;

void RegisterHelperHost();
// The logging facades' LogFormat(format, ...) (composite formatting, "{0}", "{1:F2}", ...),
// one line at information level; errors name `operation` ("Network.LogFormat").
int LogFormatFromLua(lua_State* L, const char* operation);
void RegisterHelperClasses(LuaState& lua);

// The exception reports' base address (the build's url_report lives above this folder):
// call with e.g. `[] { return GameGlobal::url_report(); }` at start-up. Until then reports
// are not sent.
void SetReportAddressSource(std::function<std::string()> source);

}  // namespace lt
