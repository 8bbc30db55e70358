// Loading typed assets out of an opened bundle: the entry's bytes (found by the bundle's name
// rules for the asset kind) decoded by the asset type's decoder. A missing entry is none
// silently; an entry that cannot be read or decoded is none with an error line naming the
// bundle and the asset (the decoder's message carries the offset or field).
#pragma once

#include <string>

#include "engine/assets/animation.h"
#include "engine/assets/atlas.h"
#include "engine/assets/audio_clip.h"
#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"
#include "engine/assets/texture.h"
#include "engine/bundle/bundle.h"

namespace lt {

template <class T>
struct AssetKindOf;
template <>
struct AssetKindOf<TextAsset> {
  static constexpr AssetKind kind = AssetKind::Text;
};
template <>
struct AssetKindOf<Texture2D> {
  static constexpr AssetKind kind = AssetKind::Texture;
};
template <>
struct AssetKindOf<AudioClip> {
  static constexpr AssetKind kind = AssetKind::Audio;
};
template <>
struct AssetKindOf<AnimatorController> {
  static constexpr AssetKind kind = AssetKind::AnimationController;
};
template <>
struct AssetKindOf<Atlas> {
  static constexpr AssetKind kind = AssetKind::FontAtlas;
};
template <>
struct AssetKindOf<Font> {
  static constexpr AssetKind kind = AssetKind::FontAtlas;
};
template <>
struct AssetKindOf<Template> {
  static constexpr AssetKind kind = AssetKind::Template;
};

// Decoding failures go to the engine log (naming bundle and asset).
void LogAssetError(const Bundle& bundle, const std::string& name, const std::exception& e);

// Asset types a template slot may name, each with the way it is read from a bundle. The asset
// folder's own kinds (animation controllers, textures, audio clips) are known from the start;
// other folders add theirs when they register their types.
using BundleAssetLoader = Handle<Asset> (*)(const Bundle& bundle, const std::string& name);
void AddBundleAssetLoader(const TypeInfo* type, BundleAssetLoader load);
// Reads the asset `name` of `type` (or of the first known type derived from it) from `bundle`:
// none when the bundle is gone, the type is not known, or the bundle has no such asset.
Handle<Asset> LoadBundleAsset(const Bundle& bundle, const std::string& name, const TypeInfo* type);
// A resolver over `bundle` (kept alive by it; once the bundle is unloaded every lookup is none).
AssetResolver BundleAssetResolver(Handle<Bundle> bundle);

template <class T>
Handle<T> LoadAsset(const Bundle& bundle, const std::string& name) {
  auto bytes = bundle.LoadBytes(name, AssetKindOf<T>::kind);
  if (!bytes) return nullptr;
  try {
    if constexpr (std::is_same_v<T, TextAsset>) {
      return T::Decode(std::move(*bytes), name);
    } else if constexpr (std::is_same_v<T, Template>) {
      // The template's asset slots name assets of the same bundle.
      Handle<Template> t = T::Decode(*bytes, name);
      t->set_assetSource(BundleAssetResolver(Handle<Bundle>(const_cast<Bundle*>(&bundle))));
      return t;
    } else {
      return T::Decode(*bytes, name);
    }
  } catch (const std::exception& e) {
    LogAssetError(bundle, name, e);
    return nullptr;
  }
}

// A scene asset (several roots) by name.
Handle<Template> LoadSceneAsset(const Bundle& bundle, const std::string& name);

}  // namespace lt
