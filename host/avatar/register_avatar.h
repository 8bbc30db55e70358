// The avatar folder's start-up: its component types and script classes.
#pragma once

namespace lt {

class LuaState;

void RegisterAvatarHost();
// The script classes of this folder (a LuaManager registrar).
void RegisterAvatarClasses(LuaState& lua);
// The creature and monster tables (a LuaManager registrar).
void RegisterCreatureSchemes(LuaState& lua);
// The animation event emitter (a LuaManager registrar).
void RegisterAnimationEvents(LuaState& lua);

}  // namespace lt
