// The resource manager's part of start-up: its classes for the scripts.
#pragma once

namespace lt {
class LuaState;

void RegisterResourcesHost();
void RegisterResourceClasses(LuaState& lua);
}  // namespace lt
