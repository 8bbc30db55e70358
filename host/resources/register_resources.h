// The resource manager's part of start-up: its classes for the scripts.
#pragma once

namespace lt {
class LuaState;

void RegisterResourcesHost();
void RegisterResourceClasses(LuaState& lua);
// The engine's asset classes (TextAsset, Texture2D, AudioClip, Template, Animator...).
void RegisterAssetClasses(LuaState& lua);
}  // namespace lt
