// The net folder's classes for scripts. This folder sits below the script runtime, so it
// cannot add a registrar of its own: the folder that owns the connection (host/logic, through
// Premier) calls these from its registrar.
#pragma once

struct lua_State;

namespace lt {

// Network and NetResult (Network.LogFormat is added by host/logic).
void BindNetwork(lua_State* L);

}  // namespace lt
