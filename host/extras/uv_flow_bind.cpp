// UVFlow for scripts: scrollSpeed and uv_ are the fields of its declaration.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/uv_flow.h"

namespace lt {

void BindUVFlow(lua_State* L) { bind::Class<UVFlow, Behaviour>(L, "UVFlow"); }

}  // namespace lt
