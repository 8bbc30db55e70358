// The navigation folder's start-up: the NavigationMesh file decoder for scripts, added to the
// LuaManager's registrars.
#pragma once

struct lua_State;

namespace lt {

void RegisterNavigationHost();

void BindNavigationMesh(lua_State* L);

}  // namespace lt
