#include "host/resources/register_resources.h"

#include "host/resources/hot_res_manager.h"
#include "host/resources/ui_hot.h"
#include "host/logic/logic_services.h"
#include "host/script/lua_manager.h"
#include "host/script/script_loader.h"
#include "host/script/script_services.h"

namespace lt {
namespace {

// The central logic reads its descriptor tables from the "pb" bundle opened by Cache().
class CatalogueDescriptors final : public DescriptorSource {
 public:
  std::optional<std::string> ReadDescriptor(const std::string& name) override { return HotResManager::ReadPb(name); }
};

// Helper's music reads sounds through the catalogue.
class CatalogueSounds final : public SoundSource {
 public:
  Handle<AudioClip> ReadSound(const std::optional<std::string>& name) override {
    return HotResManager::ReadSound(name);
  }
};

}  // namespace

void RegisterResourcesHost() {
  RegisterUIHotTypes();
  LuaManager::Instance().AddRegistrar("resources", RegisterResourceClasses);
  LuaManager::Instance().AddRegistrar("helper-resources", RegisterHelperResourceShortcuts);
  LuaManager::Instance().AddRegistrar("helper-scene-children", RegisterHelperSceneChildren);
  // What this folder provides to the folders below it (host/service.h).
  static CatalogueSounds sounds;
  static CatalogueDescriptors descriptors;
  Service<SoundSource>::Provide(&sounds);
  Service<DescriptorSource>::Provide(&descriptors);
  // The script loader's last source: the text assets of the "lua" bundle opened by Cache().
  ScriptLoader::Get().set_bundle_source([](const std::string& name) { return HotResManager::ReadLua(name); });
}

}  // namespace lt
