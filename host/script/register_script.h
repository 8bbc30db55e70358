// The script host's part of start-up: its component types in the engine's type registry, and
// its classes for the scripts (added to LuaManager's registrars, run by Create).
#pragma once

struct lua_State;

namespace lt {
class LuaState;

void RegisterScriptHost();
// The classes scripts see from this folder: LuaMonoBehavior and LuaDataComp.
void RegisterScriptClasses(LuaState& lua);
// The UI widget toolkit.
void RegisterUIClasses(LuaState& lua);
// Premier, Network and NetResult (and the timer list, below).
void RegisterPremierClasses(LuaState& lua);
// TimerManager, its timers and their events.
void RegisterTimerClasses(lua_State* L);
}  // namespace lt
