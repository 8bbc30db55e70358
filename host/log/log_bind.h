// The log folder's classes for scripts. This folder sits below the script runtime, so it
// cannot add a registrar of its own: the script host's start-up calls these from its own.
#pragma once

struct lua_State;

namespace lt {

// The LogReporter component (derives from Behaviour: call after the engine's classes).
void BindLogReporter(lua_State* L);

}  // namespace lt
