#include "host/resources/register_resources.h"

#include "host/resources/hot_res_manager.h"
#include "host/resources/ui_hot.h"
#include "host/script/helper_sound.h"
#include "host/script/lua_manager.h"
#include "host/logic/logic_services.h"
#include "host/script/script_loader.h"

namespace lt {
namespace {

// The central logic reads its descriptor tables from the "pb" bundle opened by Cache().
class CatalogueDescriptors final : public DescriptorSource {
 public:
  std::optional<std::string> ReadDescriptor(const std::string& name) override { return HotResManager::ReadPb(name); }
};

}  // namespace

void RegisterResourcesHost() {
  RegisterUIHotTypes();
  LuaManager::Instance().AddRegistrar("resources", RegisterResourceClasses);
  LuaManager::Instance().AddRegistrar("helper-resources", RegisterHelperResourceShortcuts);
  LuaManager::Instance().AddRegistrar("helper-scene-children", RegisterHelperSceneChildren);
  // Helper's music reads sounds through the catalogue (this folder sits above Helper's own).
  HelperSound::SetSoundReader([](const std::optional<std::string>& name) { return HotResManager::ReadSound(name); });
  // The script loader's last source: the text assets of the "lua" bundle opened by Cache().
  static CatalogueDescriptors descriptors;
  Service<DescriptorSource>::Provide(&descriptors);
  ScriptLoader::Get().set_bundle_source([](const std::string& name) { return HotResManager::ReadLua(name); });
}

}  // namespace lt
