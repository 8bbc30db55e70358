// The resource manager's part of start-up: its classes for the scripts.
#pragma once

namespace lt {
class LuaState;

void RegisterResourcesHost();
void RegisterResourceClasses(LuaState& lua);
// Helper's resource shortcuts (LoadPb, LoadResource, LoadResourceTemplate, LoadResourceFont...).
void RegisterHelperResourceShortcuts(LuaState& lua);
// Helper.AddChild and AddChild2 (children from templates read through the catalogue).
void RegisterHelperSceneChildren(LuaState& lua);
}  // namespace lt
