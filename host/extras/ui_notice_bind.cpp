// UINotice for scripts: its declared fields, SetNoticeLabel and CheckSize.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/ui_notice.h"

namespace lt {

void BindUINotice(lua_State* L) {
  bind::Class<UINotice, Behaviour>(L, "UINotice")
      .Method("SetNoticeLabel", &UINotice::SetNoticeLabel)
      .Method("CheckSize", &UINotice::CheckSize);
}

}  // namespace lt
