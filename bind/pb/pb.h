// The "pb" module for scripts: Protocol Buffers messages moved between Lua tables and the wire
// format. Descriptors arrive as serialised FileDescriptorSets (pb.load); libprotobuf parses and
// validates them once, and the module keeps its own compact per-message tables from which
// pb.encode and pb.decode work directly on Lua tables and bytes. The script-facing API is
// described in docs/lua-pb.md.
//
// Invariants:
//  * One module instance per lua_State: luaopen_pb called again on the same state returns the
//    same table with the same loaded types.
//  * Malformed bytes, unknown type names and Lua values of the wrong kind raise Lua errors that
//    name the operation, the type and (where there is one) the field; nothing in the input
//    can crash the host or make it allocate more than the input's size implies.
#pragma once

#include "bind/lua.h"

extern "C" int luaopen_pb(lua_State* L);

namespace lt::bind {

// Opens the module on L (once) and publishes it as package.loaded.pb and the global `pb`.
void OpenPb(lua_State* L);

}  // namespace lt::bind
