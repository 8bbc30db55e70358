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
void BindUISmartPanel(lua_State* L);  // with UISmartWidget
void BindUISpringBack(lua_State* L);
void BindUIDragPageScrollView(lua_State* L);
void BindSmoothPage(lua_State* L);
void BindStrecthFuntions(lua_State* L);  // with EStrecthStatus
void BindUINotice(lua_State* L);
void BindHeroSelect(lua_State* L);
void BindDelay(lua_State* L);

}  // namespace lt
