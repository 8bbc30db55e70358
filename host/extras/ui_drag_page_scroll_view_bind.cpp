// UIDragPageScrollView for scripts: its declared fields, OnItemPressed and the onPageChange
// callback (set from a function taking the page; reads as whether one is set).
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/ui_drag_page_scroll_view.h"

namespace lt {

void BindUIDragPageScrollView(lua_State* L) {
  bind::Class<UIDragPageScrollView, Behaviour>(L, "UIDragPageScrollView")
      .Method("OnItemPressed", &UIDragPageScrollView::OnItemPressed)
      .Method("SwitchItemsToPageControl", &UIDragPageScrollView::SwitchItemsToPageControl)
      .Property(
          "onPageChange", [](const UIDragPageScrollView& v) { return bool(v.onPageChange); },
          [](UIDragPageScrollView& v, std::function<void(int)> f) { v.onPageChange = std::move(f); });
}

}  // namespace lt
