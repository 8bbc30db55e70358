/*
 * Opens asset bundles on demand and reads assets from them by short name, all on class-wide state.
 * The catalogue `items` says where each bundle lies and keeps it once opened. A typed read turns
 * the name into a bundle and an asset name, gets the bundle through BundleFor and GetBundle, then
 * loads the asset. The catalogue has to be filled before Cache(), and Cache() has to run before
 * ReadPb or ReadLua can answer. LoadScene searches opened bundles only, so ReadScene comes first.
 */
#include "host/resources/hot_res_manager.h"

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "host/resources/hot_res_naming.h"
#include "host/resources/resources_services.h"

namespace lt {
namespace {

// Thirty packs share one stored integer: pack 65 uses the key ending in 2 (65 / 30) and bit 5 (65
// % 30). The divisor must match the modulus in IsUsePack and SetUsePack, and changing it would
// misread flags already stored.
std::string PackKey(int n) { return "HotResPackActivited" + std::to_string(n / 30); }

// Null means either no name or a name outside the catalogue; callers that treat these differently
// test the name first. The pointer is good only while the entry stays in `items`.
const HotResManager::Item* FindItem(const std::optional<std::string>& name) {
  if (!name) return nullptr;
  auto it = HotResManager::items.find(*name);
  return it == HotResManager::items.end() ? nullptr : &it->second;
}

}  // namespace

std::string HotResManager::PACKAGED_URL_ROOT() { return Paths::packagedUrl(); }
std::string HotResManager::PACKAGED_FILE_ROOT() { return Paths::packagedDir(); }

void HotResManager::Cache() {
  pb_ = GetBundle("pb");
  lua_ = GetBundle("lua");
  res_ = GetBundle("res");
}

// Without a registered LateUnpacking service this does nothing, and GetBundle goes on with
// whatever files exist.
void HotResManager::UnZipNow(Item& item, const std::string& path, const std::string& abname) {
  if (LateUnpacking* unpacking = Service<LateUnpacking>::Find()) unpacking->UnZipNow(item, path, abname);
}

std::string HotResManager::DecodePackagedFileName(const std::string& name) {
  auto it = abcodes.find(name);
  return it == abcodes.end() ? name : it->second;
}

// The item keeps the opened bundle, so later calls return the same one without touching the files.
// A failed open stores nothing, and the next call tries again. Callers get a borrowed pointer.
Bundle* HotResManager::GetBundle(const std::string& abname) {
  auto it = items.find(abname);
  if (it == items.end()) {
    // Callers check the catalogue first; a name outside it has nothing to open.
    Debug::LogError("cannot find ab " + abname);
    return nullptr;
  }
  Item& item = it->second;
  if (item.ab) return item.ab.get();
  const std::string packaged = PACKAGED_FILE_ROOT() + "/" + DecodePackagedFileName(abname);
  const std::string persistent = Paths::persistentDir() + "/" + abname;
  std::string first, other;
  // The recorded place only decides which file is tried first; the other one is the fallback. Only
  // the packaged name goes through the `abcodes` mapping.
  switch (item.path) {
    case ePath_Packaged:
      first = packaged;
      other = persistent;
      break;
    case ePath_PersistantDataPath:
      // Has to come before the open below, so that an unpacking service can put the file in place
      // first.
      UnZipNow(item, Paths::persistentDir(), abname);
      first = persistent;
      other = packaged;
      break;
    default:
      Debug::Log("cannot find ab " + abname);
      return nullptr;
  }
  item.ab = Bundle::Open(first);
  if (!item.ab) item.ab = Bundle::Open(other);
  return item.ab.get();
}

std::string HotResManager::GetDownloadUrl(int nIndex) {
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= urls.size()) return {};
  return urls[static_cast<size_t>(nIndex)];
}

// Packs 0 and 1 are on without any stored flag. Since GetBundlePackID answers 0 for an unknown
// bundle, such a bundle counts as being in a used pack.
bool HotResManager::IsUsePack(int nIndex) {
  if (nIndex == 0 || nIndex == 1) return true;
  if (nIndex < 0) return false;
  auto it = usePackCache.find(nIndex);
  if (it != usePackCache.end()) return it->second;
  const int bits = PlayerPrefs::GetInt(PackKey(nIndex), 0);
  const bool on = (static_cast<uint32_t>(bits) >> (nIndex % 30)) & 1u;
  usePackCache[nIndex] = on;
  return on;
}

// Reads the shared integer and adds one bit, so the flags of the other packs under the same key
// survive. The cache is written too, or an earlier cached false would keep hiding the new flag.
void HotResManager::SetUsePack(int nIndex) {
  if (nIndex < 0) return;
  const std::string key = PackKey(nIndex);
  const uint32_t bits = static_cast<uint32_t>(PlayerPrefs::GetInt(key, 0)) | (1u << (nIndex % 30));
  PlayerPrefs::SetInt(key, static_cast<int>(bits));
  usePackCache[nIndex] = true;
}

// A bundle outside the catalogue counts as loaded, while a missing name does not.
// IsBundleDownloaded follows the same rule.
bool HotResManager::IsBundleLoaded(const std::optional<std::string>& abname) {
  if (!abname) return false;
  const Item* item = FindItem(abname);
  return !item || bool(item->ab);
}

bool HotResManager::IsBundleDownloaded(const std::optional<std::string>& abname) {
  if (!abname) return false;
  const Item* item = FindItem(abname);
  return !item || item->path != ePath_None;
}

int HotResManager::GetBundlePackID(const std::optional<std::string>& abname) {
  const Item* item = FindItem(abname);
  return item ? item->pack : 0;
}

std::optional<std::string> HotResManager::ReadPb(const std::string& fileName) {
  if (!pb_) return std::nullopt;
  return pb_->LoadBytes(fileName, AssetKind::Text);
}

std::optional<std::string> HotResManager::ReadLua(const std::string& fileName) {
  if (!lua_) return std::nullopt;
  return lua_->LoadBytes(fileName, AssetKind::Text);
}

// Checking the catalogue first lets an unknown name end quietly in null instead of GetBundle's
// error line.
Bundle* HotResManager::BundleFor(const std::string& abname) {
  if (!items.count(abname)) return nullptr;
  return GetBundle(abname);
}

// Null can come from a missing name, a name the naming function rejects, a bundle that is unknown
// or does not open, or the asset load itself. Only the missing name is logged here, with `op`
// naming the caller.
template <class T>
Handle<T> HotResManager::Read(const char* op, const std::optional<std::string>& fileName,
                              std::optional<res::AssetName> (*naming)(const std::string&)) {
  if (!fileName) {
    Debug::Log(std::string("HotResManager ") + op + " fileName == null");
    return nullptr;
  }
  auto n = naming(*fileName);
  if (!n) return nullptr;
  Bundle* b = BundleFor(n->bundle);
  if (!b) return nullptr;
  return LoadAsset<T>(*b, n->asset);
}

namespace {
std::optional<res::AssetName> Fx(const std::string& s) { return res::FxName(s); }
std::optional<res::AssetName> Sound(const std::string& s) { return res::SoundName(s); }
}  // namespace

Handle<Template> HotResManager::ReadUI(const std::optional<std::string>& f) {
  return Read<Template>("ReadUI", f, res::UIName);
}
Handle<Template> HotResManager::ReadAtlas(const std::optional<std::string>& f) {
  return Read<Template>("ReadAtlas", f, res::AtlasName);
}
Handle<Template> HotResManager::ReadModel(const std::optional<std::string>& f) {
  return Read<Template>("ReadModel", f, res::ModelName);
}
Handle<Template> HotResManager::ReadFx(const std::optional<std::string>& f) { return Read<Template>("ReadFx", f, Fx); }
Handle<Texture2D> HotResManager::ReadImage(const std::optional<std::string>& f) {
  return Read<Texture2D>("ReadImage", f, res::ImageName);
}
Handle<Texture2D> HotResManager::ReadTile2D(const std::optional<std::string>& f) {
  return Read<Texture2D>("ReadTile2D", f, res::Tile2DName);
}
Handle<AudioClip> HotResManager::ReadSound(const std::optional<std::string>& f) {
  return Read<AudioClip>("ReadSound", f, Sound);
}

void HotResManager::ReadScene(const std::optional<std::string>& fileName) {
  if (!fileName) {
    Debug::Log("HotResManager ReadScene fileName == null");
    return;
  }
  // The result is dropped on purpose: opening the bundle is the effect wanted, since LoadScene
  // looks only at opened ones.
  BundleFor(res::SceneBundleName(*fileName));
}

bool HotResManager::LoadScene(const std::string& name) {
  for (auto& [abname, item] : items) {
    // rfind from position 0 is a prefix test: "scene_a" passes, "my_scene_a" does not.
    if (abname.rfind("scene_", 0) != 0 || !item.ab) continue;
    const BundleEntry* e = item.ab->Find(name, AssetKind::Scene);
    if (!e) e = item.ab->Find(name + res::kSceneExt, AssetKind::Scene);
    if (!e) continue;
    Handle<Template> scene = LoadSceneAsset(*item.ab, e->name);
    // A scene that is found but does not load ends the search; later bundles are not tried.
    if (!scene) return false;
    // Asset slots (animation controllers, meshes, materials...) are resolved from the scene's
    // own bundle: the scene read from it carries that as its asset source.
    return lt::LoadScene(*scene);
  }
  Debug::LogError("LoadScene: no opened scene bundle holds the scene " + name);
  return false;
}

std::string HotResManager::GetModelABName(const std::optional<std::string>& fileName) {
  if (!fileName) {
    Debug::Log("HotResManager GetModelABName fileName == null");
    return {};
  }
  auto n = res::ModelName(*fileName);
  return n ? n->bundle : std::string();
}

std::string HotResManager::GetSceneABName(const std::optional<std::string>& fileName) {
  if (!fileName) {
    Debug::Log("HotResManager GetSceneABName fileName == null");
    return {};
  }
  return res::SceneBundleName(*fileName);
}

// Stored pack flags survive in the preferences and are read again after the cache is cleared.
// Cache() must run again once the catalogue is refilled.
void HotResManager::Reset() {
  abcodes.clear();
  urls.clear();
  nDownloadShowRate = 1.0;
  items.clear();
  usePackCache.clear();
  pb_.reset();
  lua_.reset();
  res_.reset();
  ui_.reset();
}

}  // namespace lt
