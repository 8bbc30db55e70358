// Script bindings of engine/stats: FPSCounter (fps read-only; updateInterval is a registered
// field).
#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/stats/fps_counter.h"

namespace lt::bind {

void BindStats(lua_State* L) {
  RegisterStatsTypes();
  Class<FPSCounter, Behaviour>(L, "FPSCounter").Property("fps", &FPSCounter::fps);
}

}  // namespace lt::bind
