#include "engine/assets/bundle_assets.h"

#include "engine/core/log.h"

namespace lt {

void LogAssetError(const Bundle& bundle, const std::string& name, const std::exception& e) {
  Debug::LogError(bundle.path() + ": asset " + name + ": " + e.what());
}

Handle<Template> LoadSceneAsset(const Bundle& bundle, const std::string& name) {
  auto bytes = bundle.LoadBytes(name, AssetKind::Scene);
  if (!bytes) return nullptr;
  try {
    return Template::DecodeScene(*bytes, name);
  } catch (const std::exception& e) {
    LogAssetError(bundle, name, e);
    return nullptr;
  }
}

}  // namespace lt
