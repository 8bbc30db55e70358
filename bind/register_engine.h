// Registration of the engine's own classes for scripts. Each function adds globals to the
// state; call them once per state, before host classes that derive from engine classes.
#pragma once

#include "bind/lua.h"

namespace lt::bind {

// Vector2, Vector3, Vector4, Color, Quaternion: value classes with New, fields, operators.
void RegisterMath(lua_State* L);
// Time, Screen, Debug (to the engine log), PlayerPrefs.
void RegisterServices(lua_State* L);
// Object, GameObject, Component, Transform, Behaviour (in the scene bindings library).
void RegisterScene(lua_State* L);
// All of the above.
void RegisterEngine(lua_State* L);

}  // namespace lt::bind
