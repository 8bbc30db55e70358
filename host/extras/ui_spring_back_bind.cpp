// UISpringBack for scripts: its declared fields only.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/ui_spring_back.h"

namespace lt {

void BindUISpringBack(lua_State* L) { bind::Class<UISpringBack, Behaviour>(L, "UISpringBack"); }

}  // namespace lt
