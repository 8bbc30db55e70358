// The script API of HotResManager and its enumerations.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/widgets.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/host_objects.h"

namespace lt {

// Publishes the static resource manager to the scripts on one Lua state: its enumerations, the
// catalogue entry, then the manager class itself. RegisterResourcesHost adds it to the LuaManager
// as the registrar "resources". Many entries forward straight to the C++ static; a lambda stands
// where a raw bundle pointer has to become a handle, a container is copied out, a kind string
// picks the asset type, or a check has to come before the call.
void RegisterResourceClasses(LuaState& lua) {
  lua_State* L = lua.L();
  // The numbers are written out by hand, so a value added or changed in the header's enums has to
  // be changed here too, or scripts compare against the wrong state.
  bind::Enum(L, "ePath",
             {{"ePath_None", 0}, {"ePath_Packaged", 1}, {"ePath_PersistantDataPath", 2}, {"ePath_NotFound", 3}});
  bind::Enum(L, "eDownStatus", {{"eDownStatus_None", 0}, {"eDownStatus_Downloading", 1}, {"eDownStatus_Finish", 2}});
  // The extra Wait state shifts the later values: Finish is 3 here but 2 in eDownStatus, so the
  // two statuses can't be compared with each other.
  bind::Enum(L, "eZipStatus",
             {{"eZipStatus_None", 0}, {"eZipStatus_Wait", 1}, {"eZipStatus_Zipping", 2}, {"eZipStatus_Finish", 3}});
  // A catalogue entry, as scripts read it from `HotResManager.items_` (a copy per read).
  using Item = HotResManager::Item;
  // The fields are read-only because a write would land in the script's copy and leave the
  // catalogue as it was.
  bind::Class<Item>(L, "HotResManagerItem")
      .ReadOnlyField("pack", &Item::pack)
      .ReadOnlyField("zipType", &Item::zipType)
      .ReadOnlyField("downStatus", &Item::downStatus)
      .ReadOnlyField("zipStatus", &Item::zipStatus)
      .ReadOnlyField("type", &Item::type)
      .ReadOnlyField("name", &Item::name)
      .ReadOnlyField("ver", &Item::ver)
      .ReadOnlyField("size", &Item::size)
      .ReadOnlyField("ab", &Item::ab)
      .ReadOnlyField("md5", &Item::md5)
      .ReadOnlyField("md5zip", &Item::md5zip)
      .ReadOnlyField("path", &Item::path)
      .ReadOnlyField("urlIndex", &Item::urlIndex);
  // The getters of url_ and items_ return by value, so each read copies the whole container; a
  // script that loops should read it once into a local. abcodes_ and usePackCache are bound by the
  // address of the member instead. Of the four bundle properties only UI_ has a setter.
  bind::Class<HotResManager>(L, "HotResManager")
      .StaticProperty("UseHotBundle", [] { return HotResManager::UseHotBundle; })
      .StaticProperty("PACKAGED_URL_ROOT", &HotResManager::PACKAGED_URL_ROOT)
      .StaticProperty("PACKAGED_FILE_ROOT", &HotResManager::PACKAGED_FILE_ROOT)
      .StaticField("nDownloadShowRate", &HotResManager::nDownloadShowRate)
      .StaticProperty("Pb_", [] { return Handle<Bundle>(HotResManager::Pb_()); })
      .StaticProperty("Lua_", [] { return Handle<Bundle>(HotResManager::Lua_()); })
      .StaticProperty("Resource_", [] { return Handle<Bundle>(HotResManager::Resource_()); })
      .StaticProperty(
          "UI_", [] { return Handle<Bundle>(HotResManager::UI_()); },
          [](Handle<Bundle> b) { HotResManager::SetUI_(b.get()); })
      .StaticProperty("url_", [] { return HotResManager::urls; })
      .StaticProperty("items_", [] { return HotResManager::items; })
      .StaticField("abcodes_", &HotResManager::abcodes)
      .StaticField("usePackCache", &HotResManager::usePackCache)
      .Static("Cache", &HotResManager::Cache)
      // A name outside the catalogue logs "cannot find ab <name>" and gives nil.
      .Static("GetBundle", [](const std::string& abname) { return Handle<Bundle>(HotResManager::GetBundle(abname)); })
      .Static("DecodePackagedFileName", &HotResManager::DecodePackagedFileName)
      .Static("GetDownloadUrl", &HotResManager::GetDownloadUrl)
      .Static("IsUsePack", &HotResManager::IsUsePack)
      .Static("SetUsePack", &HotResManager::SetUsePack)
      .Static("IsBundleLoaded", &HotResManager::IsBundleLoaded)
      .Static("IsBundleDownloaded", &HotResManager::IsBundleDownloaded)
      .Static("GetBundlePackID", &HotResManager::GetBundlePackID)
      .Static("ReadPb", &HotResManager::ReadPb)
      .Static("ReadLua", &HotResManager::ReadLua)
      .Static("ReadScene", &HotResManager::ReadScene)
      .Static("LoadScene",
              [](const std::string& name) {
                // A scene change destroys every root not kept: the boot object must be under one that
                // is (scripts may have moved it), or the change would dispose the running scripts.
                if (GameObject* boot = BootObject()) {
                  // The keep mark is checked on the topmost ancestor, not on the boot object: with
                  // boot under A under B, B decides. Without a boot object the check is skipped.
                  GameObject* root = boot->transform()->root()->gameObject();
                  // Throwing here comes before anything is destroyed, so a refused change leaves
                  // the current scene running.
                  if (root && !root->dontDestroyOnLoad())
                    throw std::runtime_error("the boot object \"" + boot->name() +
                                             "\" would not survive the scene change (\"" + root->name() +
                                             "\" holds it and is not kept)");
                }
                // ReadScene must have opened the scene's bundle earlier, otherwise this gives
                // false. Host code that calls LoadScene directly doesn't pass the boot check
                // above.
                return HotResManager::LoadScene(name);
              })
      .Static("GetModelABName", &HotResManager::GetModelABName)
      .Static("GetSceneABName", &HotResManager::GetSceneABName)
      .Static("ReadUI", [](std::optional<std::string> f) { return HotResManager::ReadUI(f); })
      .Static("ReadAtlas", [](std::optional<std::string> f) { return HotResManager::ReadAtlas(f); })
      .Static("ReadModel", [](std::optional<std::string> f) { return HotResManager::ReadModel(f); })
      .Static("ReadFx", [](std::optional<std::string> f) { return HotResManager::ReadFx(f); })
      .Static("ReadImage", [](std::optional<std::string> f) { return HotResManager::ReadImage(f); })
      .Static("ReadTile2D", [](std::optional<std::string> f) { return HotResManager::ReadTile2D(f); })
      .Static("ReadSound", [](std::optional<std::string> f) { return HotResManager::ReadSound(f); })
      // ReadResource(name [, kind]): kind "text" (default), "template", "texture" or "audio".
      .Static("ReadResource", [](std::optional<std::string> f, std::optional<std::string> kind) -> Handle<Object> {
        // The kind only selects the C++ type to load; ResourceAssetName builds the asset name the
        // same way for each kind. A nil name logs and gives none.
        const std::string k = kind.value_or("text");
        if (k == "template") return HotResManager::ReadResource<Template>(f);
        if (k == "texture") return HotResManager::ReadResource<Texture2D>(f);
        if (k == "audio") return HotResManager::ReadResource<AudioClip>(f);
        if (k == "text") return HotResManager::ReadResource<TextAsset>(f);
        // Kinds match exactly, so "Text" or an empty string ends here, before any read.
        throw std::invalid_argument("unknown resource kind \"" + k + "\" (text, template, texture or audio)");
      });
}

}  // namespace lt
