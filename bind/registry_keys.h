// Private registry keys of the binding layer: addresses of statics, so that no script and no
// other module can produce them (light userdata cannot be made from Lua).
#pragma once

namespace lt::bind {
void* ClassKey();        // in each class metatable: light userdata of its ClassInfo
void* ObjectCacheKey();  // registry: weak-valued table object address -> userdata
void* StateKey();        // registry: light userdata of the owning LuaState
void* EqKey();           // registry: the shared __eq of reference boxes
void* GcKey();           // registry: the shared __gc of boxes
void* ToStringKey();     // registry: the shared __tostring of boxes
void* ClassListKey();    // registry: array of every class metatable of the state
}  // namespace lt::bind
