// The central logic's part of start-up: the Main and SynComp component types, and for the
// scripts Premier with the connection (Network, NetResult) and the timer list it owns, and
// SynComp with the wire enumerations (LuaManager registrars, run by LuaManager::Create).
// Call after RegisterScriptHost() (the engine classes, Behaviour among them, come first) and
// before LuaManager::Create.
#pragma once

namespace lt {
class LuaState;

void RegisterLogicHost();
// Premier, Network, NetResult, TimerManager and its timers.
void RegisterPremierClasses(LuaState& lua);
// SynComp, ENDPOINT, MSG_MODULEID and MSG_AI_ACTIONID.
void RegisterSynCompClasses(LuaState& lua);

}  // namespace lt
