// Delay for scripts: its declared field only.
#include "bind/class_builder.h"
#include "host/extras/delay.h"
#include "host/extras/register_extras.h"

namespace lt {

void BindDelay(lua_State* L) { bind::Class<Delay, Behaviour>(L, "Delay"); }

}  // namespace lt
