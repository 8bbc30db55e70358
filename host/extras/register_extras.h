// The extras folder's start-up: the presentation extras' component types and their script
// classes, added to the LuaManager's registrars.
#pragma once

struct lua_State;

namespace lt {

void RegisterExtrasHost();

// One per class, each beside its class (<class>_bind.cpp).
void BindSky(lua_State* L);       // with EnumTextureSize
void BindSkyDomes(lua_State* L);  // BackgroundDome and Cloud
void BindUVFlow(lua_State* L);

}  // namespace lt
