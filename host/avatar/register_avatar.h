// The avatar folder's start-up: its component types and script classes.
#pragma once

namespace lt {

class LuaState;

void RegisterAvatarHost();
// The script classes of this folder (a LuaManager registrar).
void RegisterAvatarClasses(LuaState& lua);

}  // namespace lt
