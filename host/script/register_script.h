// The script host's part of start-up: its component types in the engine's type registry, and
// its classes for the scripts (added to LuaManager's registrars, run by Create).
#pragma once

namespace lt {
class LuaState;

void RegisterScriptHost();
// The classes scripts see from this folder: LuaMonoBehavior and LuaDataComp.
void RegisterScriptClasses(LuaState& lua);
// The UI widget toolkit.
void RegisterUIClasses(LuaState& lua);
// Premier, Network and NetResult.
void RegisterPremierClasses(LuaState& lua);
}  // namespace lt
