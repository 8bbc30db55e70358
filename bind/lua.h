// The one place the Lua C API is included from. Everything in bind/ and the host folders that
// talks to Lua includes this file, never <lua.h> directly, so the header location and the C
// linkage are decided once.
#pragma once

#include <lua.hpp>  // LuaJIT's C++ wrapper: lua.h, lualib.h, lauxlib.h with extern "C"
