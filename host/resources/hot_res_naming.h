// The naming scheme of the resource reads: each read turns the path-like name that scripts
// and host code use into a bundle name (the catalogue key) and an asset name. Pure string
// work, no catalogue or bundle access. A name too short for its prefix gives nullopt.
#pragma once

#include <optional>
#include <string>

namespace lt::res {

// The engine's own file extensions that the naming appends.
inline constexpr const char* kTemplateExt = ".tpl";
inline constexpr const char* kSceneExt = ".scene";

struct AssetName {
  std::string bundle;
  std::string asset;
};

std::optional<AssetName> UIName(const std::string& path);
std::optional<AssetName> AtlasName(const std::string& path);
std::optional<AssetName> ImageName(const std::string& path);
std::optional<AssetName> ModelName(const std::string& path);
AssetName FxName(const std::string& path);
std::string SceneBundleName(const std::string& path);
std::optional<AssetName> Tile2DName(const std::string& path);
AssetName SoundName(const std::string& path);
// The asset name inside the "res" bundle.
std::string ResourceAssetName(const std::string& name);

std::string Lower(std::string s);

}  // namespace lt::res
