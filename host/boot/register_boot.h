// The boot folder's part of start-up: the Bootstrap component type, and GameGlobal for the
// scripts.
#pragma once

namespace lt {
class LuaState;

void RegisterBootHost();
void RegisterBootClasses(LuaState& lua);
}  // namespace lt
