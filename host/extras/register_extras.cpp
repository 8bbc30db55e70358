/*
 * Sets up the extras in two steps: the component types are registered once per process, then a
 * registrar is handed to the LuaManager that binds the script classes on the Lua state it is
 * given. Calling the start-up again repeats only the second step.
 */
#include "host/extras/register_extras.h"

#include "bind/lua_state.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui.h"
#include "engine/physics/physics.h"
#include "host/extras/delay.h"
#include "host/extras/hero_select.h"
#include "host/extras/sky.h"
#include "host/extras/sky_domes.h"
#include "host/extras/smooth_page.h"
#include "host/extras/strecth_funtions.h"
#include "host/extras/ui_drag_page_scroll_view.h"
#include "host/extras/ui_notice.h"
#include "host/extras/ui_smart_panel.h"
#include "host/extras/ui_spring_back.h"
#include "host/extras/uv_flow.h"
#include "host/script/lua_manager.h"

namespace lt {

void RegisterExtrasHost() {
  static bool types_done = false;
  if (!types_done) {
    // Raised before the registrations run, so a later call skips this block and goes straight to
    // the registrar.
    types_done = true;
    RegisterUITypes();
    RegisterRenderTypes();
    Sky::Register();
    // Comes before BackgroundDome and Cloud, which both name SkyDomeBase::StaticType as their
    // base.
    SkyDomeBase::Register();
    BackgroundDome::Register();
    Cloud::Register();
    UVFlow::Register();
    // The UI behaviour extras.
    RegisterPhysicsTypes();  // the notice label's BoxCollider
    UISmartPanel::Register();
    UISmartWidget::Register();
    UISpringBack::Register();
    UIDragPageScrollView::Register();
    SmoothPage::Register();
    StrecthFuntions::Register();
    UINotice::Register();
    HeroSelect::Register();
    Delay::Register();
  }
  // Registrars are kept by name: adding them again replaces them.
  LuaManager::Instance().AddRegistrar("extras", [](LuaState& lua) {
    // The lambda captures nothing, so it depends only on the state passed in.
    [[maybe_unused]] lua_State* L = lua.L();
    BindSky(L);
    BindSkyDomes(L);
    BindUVFlow(L);
    BindUISmartPanel(L);
    BindUISpringBack(L);
    BindUIDragPageScrollView(L);
    BindSmoothPage(L);
    BindStrecthFuntions(L);
    BindUINotice(L);
    BindHeroSelect(L);
    BindDelay(L);
  });
}

}  // namespace lt
