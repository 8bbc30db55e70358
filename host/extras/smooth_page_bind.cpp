// SmoothPage for scripts: its declared fields, the page steps, and `pages` as a list of
// {trans = Transform, length = number} (read only; the pages are found when it starts).
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/smooth_page.h"

namespace lt {
namespace bind {
template <>
struct Stack<SmoothPageItem> {
  static void push(lua_State* L, const SmoothPageItem& item) {
    lua_createtable(L, 0, 2);
    Stack<Handle<Transform>>::push(L, item.trans);
    lua_setfield(L, -2, "trans");
    lua_pushnumber(L, item.length);
    lua_setfield(L, -2, "length");
  }
};
}  // namespace bind

void BindSmoothPage(lua_State* L) {
  bind::Class<SmoothPage, Behaviour>(L, "SmoothPage")
      .Method("PageDown", &SmoothPage::PageDown)
      .Method("PageUp", &SmoothPage::PageUp)
      .Method("FirstPage", &SmoothPage::FirstPage)
      .Method("Step", &SmoothPage::Step)
      .Property("pages", [](const SmoothPage& s) { return s.pages; });
}

}  // namespace lt
