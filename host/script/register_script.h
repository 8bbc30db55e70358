// The script host's part of start-up: the component types of the script runtime and of Helper
// (LuaMonoBehavior, LuaDataComp, LuaFrameDriver, LuaRefresh, FPSCounter, LogReporter) in
// the engine's type registry, and the classes scripts see from here (the engine's own first,
// then LuaMonoBehavior, LuaDataComp, LuaRefresh, Helper, eGraphicsLevel, DCameraMove,
// GMMessage, WWWForm, LogReporter) as LuaManager registrars, run by LuaManager::Create. It
// provides the ReportParam service (the scripts' "Main_GetLogReportParam"); what this folder
// takes from others is listed in host/script/script_services.h.
#pragma once

struct lua_State;

namespace lt {
class LuaState;

void RegisterScriptHost();

// LuaMonoBehavior, LuaDataComp and LuaRefresh.
void RegisterScriptClasses(LuaState& lua);
// Helper, eGraphicsLevel and DCameraMove, with GMMessage, WWWForm and LogReporter.
void RegisterHelperClasses(LuaState& lua);
// GMMessage and WWWForm.
void BindGMMessage(lua_State* L);
// LuaRefresh (part of RegisterScriptClasses).
void BindLuaRefresh(lua_State* L);

// The logging facades' LogFormat(format, ...) (composite formatting, "{0}", "{1:F2}", ...),
// one line at information level; errors name `operation` ("Network.LogFormat").
int LogFormatFromLua(lua_State* L, const char* operation);

}  // namespace lt
