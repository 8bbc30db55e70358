// The camera folder's start-up: its component types (CameraController, CameraController1,
// ShakeCameraSphereComp, ShadowCamera, MiniMapCamera, CameraFly) and their script classes
// (with SmoothValuef and the CameraPlot decoder), plus Helper's
// camera operations, added to the LuaManager's registrars.
#pragma once

struct lua_State;

namespace lt {

void RegisterCameraHost();

// One per class, each beside its class (<class>_bind.cpp).
void BindCameraController(lua_State* L);
void BindCameraController1(lua_State* L);
void BindShakeCameraSphereComp(lua_State* L);
void BindShadowCamera(lua_State* L);
void BindMiniMapCamera(lua_State* L);
void BindCameraFly(lua_State* L);  // with SmoothValuef
void BindCameraPlot(lua_State* L);

}  // namespace lt
