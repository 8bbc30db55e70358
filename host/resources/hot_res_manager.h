// HotResManager: the static resource manager. It holds the catalogue of every bundle file the
// remote version manifest lists, knows where each file lives (packaged or persistent data
// directory), opens bundles on first use and keeps them open, and turns the path-like names
// that scripts and host code use into a bundle and an asset name (host/resources/
// hot_res_naming.h). Pack activation bits live in the preferences store.
//
// Frame thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/bundle_assets.h"
#include "engine/bundle/bundle.h"
#include "engine/core/log.h"
#include "host/resources/hot_res_naming.h"

namespace lt {

enum ePath : int32_t { ePath_None = 0, ePath_Packaged = 1, ePath_PersistantDataPath = 2, ePath_NotFound = 3 };
enum eDownStatus : int32_t { eDownStatus_None = 0, eDownStatus_Downloading = 1, eDownStatus_Finish = 2 };
enum eZipStatus : int32_t { eZipStatus_None = 0, eZipStatus_Wait = 1, eZipStatus_Zipping = 2, eZipStatus_Finish = 3 };

class HotResManager {
 public:
  struct Item {
    int32_t pack = 0;
    int32_t zipType = 0;
    eDownStatus downStatus = eDownStatus_None;
    eZipStatus zipStatus = eZipStatus_None;
    std::string type;
    std::string name;
    int32_t ver = 0;
    int32_t size = 0;
    Handle<Bundle> ab;
    std::string md5;
    std::string md5zip;
    ePath path = ePath_None;
    int32_t urlIndex = 0;
  };

  // The build's content-update switch: false runs the packaged content as it is, with nothing
  // compared, downloaded or unpacked.
  static inline bool UseHotBundle = true;

  // Scripts see these as `abcodes_`, `url_` and `items_`.
  static inline std::map<std::string, std::string> abcodes;  // packaged name -> unpacked name
  static inline std::vector<std::string> urls;               // the download bases, in order
  static inline double nDownloadShowRate = 1.0;
  static inline std::map<std::string, Item> items;  // the catalogue, by bundle name
  static inline std::map<int32_t, bool> usePackCache;

  // The packaged data directory as web requests read it, and as bundle opening reads it.
  static std::string PACKAGED_URL_ROOT();
  static std::string PACKAGED_FILE_ROOT();

  static Bundle* Pb_() { return pb_.get(); }
  static Bundle* Lua_() { return lua_.get(); }
  static Bundle* Resource_() { return res_.get(); }
  static Bundle* UI_() { return ui_.get(); }
  static void SetUI_(Bundle* b) { ui_ = b; }

  static void Cache();
  // Makes sure the unpacked file `path`/`abname` of an archive exists before GetBundle opens
  // it: the LateUnpacking service (host/resources/resources_services.h; not wired: nothing to
  // wait for).
  static void UnZipNow(Item& item, const std::string& path, const std::string& abname);
  // The bundle of a catalogue name, opened on first use (with one fallback location); none
  // with a log line when the item is missing or not available.
  static Bundle* GetBundle(const std::string& abname);
  static std::string DecodePackagedFileName(const std::string& name);
  static std::string GetDownloadUrl(int nIndex);

  static bool IsUsePack(int nIndex);
  static void SetUsePack(int nIndex);
  static bool IsBundleLoaded(const std::optional<std::string>& abname);
  static bool IsBundleDownloaded(const std::optional<std::string>& abname);
  static int GetBundlePackID(const std::optional<std::string>& abname);

  // The bytes of a text asset in the "pb" / "lua" bundle; none when the bundle is not open or
  // has no such asset.
  static std::optional<std::string> ReadPb(const std::string& fileName);
  static std::optional<std::string> ReadLua(const std::string& fileName);
  // Synchronous reads (the naming scheme in hot_res_naming.h). None for a none argument (with
  // the read's log line), a bundle name outside the catalogue (silently), a bundle that cannot
  // be opened, or a bundle without the asset.
  static Handle<Template> ReadUI(const std::optional<std::string>& fileName);
  static Handle<Template> ReadAtlas(const std::optional<std::string>& fileName);
  static Handle<Template> ReadModel(const std::optional<std::string>& fileName);
  static Handle<Template> ReadFx(const std::optional<std::string>& fileName);
  static Handle<Texture2D> ReadImage(const std::optional<std::string>& fileName);
  static Handle<Texture2D> ReadTile2D(const std::optional<std::string>& fileName);
  static Handle<AudioClip> ReadSound(const std::optional<std::string>& fileName);
  // An asset of type T from the "res" bundle.
  template <class T>
  static Handle<T> ReadResource(const std::optional<std::string>& fileName);

  // Opens the scene bundle so that the scene can then be loaded by name.
  static void ReadScene(const std::optional<std::string>& fileName);
  // Loads the scene `name` from an opened scene bundle (one ReadScene opened): the current
  // scene's objects go (except those marked to survive), the scene's objects are built, then
  // the scene-loaded listeners run. False, with an error line, when no opened scene bundle
  // holds the scene or it cannot be built.
  static bool LoadScene(const std::string& name);
  static std::string GetModelABName(const std::optional<std::string>& fileName);
  static std::string GetSceneABName(const std::optional<std::string>& fileName);

  // The bundle a read of (bundle, asset) names: none when the bundle is not in the catalogue
  // or cannot be opened.
  static Bundle* BundleFor(const std::string& abname);

  // Forgets the catalogue, the open bundles and the caches (tests; a new content update).
  static void Reset();

 private:
  static inline Handle<Bundle> pb_, lua_, res_, ui_;
  template <class T>
  static Handle<T> Read(const char* op, const std::optional<std::string>& fileName,
                        std::optional<res::AssetName> (*naming)(const std::string&));
};

template <class T>
Handle<T> HotResManager::ReadResource(const std::optional<std::string>& fileName) {
  if (!fileName) {
    Debug::Log("HotResManager ReadResource fileName == null");
    return nullptr;
  }
  if (!res_) return nullptr;
  return LoadAsset<T>(*res_, res::ResourceAssetName(*fileName));
}

}  // namespace lt
