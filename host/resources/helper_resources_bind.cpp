// Helper's resource shortcuts for scripts. They live with the resource manager they read
// (Helper's own folder sits below this one) and join the Helper class table that the script
// host registered before.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/ui/widgets.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/resources/ui_hot.h"
#include "host/script/helper.h"

namespace lt {

void RegisterHelperResourceShortcuts(LuaState& lua) {
  bind::Class<Helper>(lua.L(), "Helper")
      // The descriptor entry's bytes (scripts decode them with pb.decode); nil when missing.
      .Static("LoadPb", [](const std::string& f) { return HotResManager::ReadPb(f); })
      .Static("LoadResource", [](std::optional<std::string> f) { return HotResManager::ReadResource<Template>(f); })
      .Static("LoadResourceTemplate",
              [](std::optional<std::string> f) { return HotResManager::ReadResource<Template>(f); })
      .Static("LoadResourceText",
              [](std::optional<std::string> f) { return HotResManager::ReadResource<TextAsset>(f); })
      .Static("LoadResourceFont", [](const std::string& f) { return LoadResourceFont(f); })
      .Static("GetLuaByteBuffer", [](const std::string& bytes) { return bytes; });
}

}  // namespace lt
