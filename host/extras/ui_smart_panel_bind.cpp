// UISmartPanel and UISmartWidget for scripts: their declared fields only.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/ui_smart_panel.h"

namespace lt {

void BindUISmartPanel(lua_State* L) {
  bind::Class<UISmartPanel, Behaviour>(L, "UISmartPanel");
  bind::Class<UISmartWidget, Behaviour>(L, "UISmartWidget");
}

}  // namespace lt
