// The boot folder's part of start-up: the Bootstrap and ScreenFitting component types,
// GameGlobal and Bootstrap for the scripts (a LuaManager registrar), and the services the boot
// folder provides to the folders below it (host/service.h): BootOperations and
// BootObjectSource (host/script), StepReports (host/sdk), ReportAddress (host/log),
// ArchiveDecoder (host/logic), LateUnpacking (host/resources).
#pragma once

struct lua_State;

namespace lt {
class LuaState;

void RegisterBootHost();
void RegisterBootClasses(LuaState& lua);
// GameGlobal, and HotResManager.url_ver (the primary manifest address).
void BindGameGlobal(lua_State* L);
// Bootstrap (derives from Behaviour: call after the engine's classes).
void BindBootstrap(lua_State* L);
}  // namespace lt
