/*
 * Maps a requested asset type to the loader that reads it from a bundle. LoadBundleAsset tries
 * three built-in types, then the loaders registered at run time. BundleAssetResolver wraps that
 * lookup for templates and scenes, so their slots resolve against the bundle they came from.
 */
#include "engine/assets/bundle_assets.h"

#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace lt {

namespace {
template <class T>
Handle<Asset> Load(const Bundle& b, const std::string& name) {
  return Handle<Asset>(LoadAsset<T>(b, name));
}
// A function-local static is built on first use, so registration does not depend on static
// initialisation order.
std::vector<std::pair<const TypeInfo*, BundleAssetLoader>>& Loaders() {
  static std::vector<std::pair<const TypeInfo*, BundleAssetLoader>> loaders;
  return loaders;
}
}  // namespace

// Registering a type again replaces its loader, keeping one entry per type.
void AddBundleAssetLoader(const TypeInfo* type, BundleAssetLoader load) {
  for (auto& [t, l] : Loaders())
    if (t == type) {
      l = load;
      return;
    }
  Loaders().emplace_back(type, load);
}

Handle<Asset> LoadBundleAsset(const Bundle& bundle, const std::string& name, const TypeInfo* type) {
  if (!type || !bundle.alive() || !bundle.loaded()) return nullptr;
  // The built-in types match only themselves or a type derived from them, not a request for a base
  // such as Asset.
  if (type->IsA(AnimatorController::StaticType)) return Load<AnimatorController>(bundle, name);
  if (type->IsA(Texture2D::StaticType)) return Load<Texture2D>(bundle, name);
  if (type->IsA(AudioClip::StaticType)) return Load<AudioClip>(bundle, name);
  // The first match in registration order decides, even if its loader returns none.
  for (const auto& [t, load] : Loaders())
    if (t->IsA(type) || type->IsA(t)) return load(bundle, name);
  return nullptr;
}

AssetResolver BundleAssetResolver(Handle<Bundle> bundle) {
  return [bundle](const std::string& name, const TypeInfo* type) -> Handle<Asset> {
    if (!bundle) return nullptr;
    return LoadBundleAsset(*bundle, name, type);
  };
}

void LogAssetError(const Bundle& bundle, const std::string& name, const std::exception& e) {
  Debug::LogError(bundle.path() + ": asset " + name + ": " + e.what());
}

Handle<Template> LoadSceneAsset(const Bundle& bundle, const std::string& name) {
  auto bytes = bundle.LoadBytes(name, AssetKind::Scene);
  if (!bytes) return nullptr;
  try {
    Handle<Template> scene = Template::DecodeScene(*bytes, name);
    scene->set_assetSource(BundleAssetResolver(Handle<Bundle>(const_cast<Bundle*>(&bundle))));
    return scene;
  } catch (const std::exception& e) {
    LogAssetError(bundle, name, e);
    return nullptr;
  }
}

}  // namespace lt
