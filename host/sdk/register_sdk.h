// The channel SDK bridge's part of start-up: its component types (SDK, SDKManager) in the
// engine's type registry, and GameLuaAPI with eChannel for the scripts (a LuaManager
// registrar, run when the runtime is created).
#pragma once

namespace lt {
class LuaState;

void RegisterSdkHost();
void RegisterSdkClasses(LuaState& lua);
}  // namespace lt
