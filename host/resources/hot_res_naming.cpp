/*
 * Cuts script paths at their slashes and puts a kind prefix before one part to get the bundle,
 * with the asset taken from the rest. Apart from UI and atlas assets, names are lowercased whole
 * before cutting.
 */
#include "host/resources/hot_res_naming.h"

#include <cctype>

namespace lt::res {
namespace {

// The size test comes first because the subtraction would wrap for a shorter string.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string AfterLastSlash(const std::string& s) {
  size_t p = s.rfind('/');
  return p == std::string::npos ? s : s.substr(p + 1);
}

// "<prefix><folder>/.../<asset>": the prefix is `plain` characters long, or `twoD` when the
// path begins with "2d" in any letter case.
std::optional<AssetName> PrefixedFolder(const std::string& path, size_t plain, size_t twoD, const char* bundlePrefix) {
  // The casts matter: std::tolower is undefined for negative char values.
  const bool is2d = path.size() >= 2 && std::tolower(static_cast<unsigned char>(path[0])) == '2' &&
                    std::tolower(static_cast<unsigned char>(path[1])) == 'd';
  // The prefix is skipped by length, never compared. For UIName, "ui/Main/Panel" skips 3 and gives
  // "ui_main" with asset "Panel", its case kept.
  const size_t skip = is2d ? twoD : plain;
  if (path.size() <= skip) return std::nullopt;
  const std::string rest = path.substr(skip);
  // Without a further slash the whole rest is the folder: "ui/Main" gives "ui_main" and "Main".
  const std::string folder = rest.substr(0, rest.find('/'));
  return AssetName{bundlePrefix + Lower(folder), AfterLastSlash(path)};
}

// The comparison is case-sensitive, so callers lowercase first.
std::string WithExt(std::string s, const char* ext) {
  if (!EndsWith(s, ext)) s += ext;
  return s;
}

}  // namespace

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<AssetName> UIName(const std::string& path) { return PrefixedFolder(path, 3, 6, "ui_"); }

std::optional<AssetName> AtlasName(const std::string& path) { return PrefixedFolder(path, 10, 13, "atlas_"); }

std::optional<AssetName> ImageName(const std::string& path) {
  const std::string s = Lower(path);
  const size_t first = s.find('/');
  if (first == std::string::npos) return std::nullopt;
  const size_t second = s.find('/', first + 1);
  if (second == std::string::npos) {
    // "image/bg.png" gives "image_bg.png" and "bg.png".
    const std::string tail = s.substr(first + 1);
    return AssetName{"image_" + tail, tail};
  }
  // "image/icons/a/b.png" gives "image_icons" and "a/b.png".
  return AssetName{"image_" + s.substr(first + 1, second - first - 1), s.substr(second + 1)};
}

std::optional<AssetName> ModelName(const std::string& path) {
  const std::string s = WithExt(Lower(path), kTemplateExt);
  // Slashes among the first 6 characters are ignored: "model/npc/wolf" is cut at index 9, giving
  // "model_wolf.tpl" and "wolf.tpl".
  const size_t slash = s.size() > 6 ? s.find('/', 6) : std::string::npos;
  if (slash == std::string::npos) return std::nullopt;
  const std::string after = s.substr(slash + 1);
  const size_t next = after.find('/');
  if (next == std::string::npos) return AssetName{"model_" + after, after};
  return AssetName{"model_" + after.substr(0, next), after.substr(next + 1)};
}

AssetName FxName(const std::string& path) {
  const std::string s = WithExt(Lower(path), kTemplateExt);
  return {"fx_" + s, s};
}

std::string SceneBundleName(const std::string& path) { return "scene_" + WithExt(Lower(path), kSceneExt); }

std::optional<AssetName> Tile2DName(const std::string& path) {
  const std::string s = Lower(path);
  const size_t first = s.find('/');
  if (first == std::string::npos) return std::nullopt;
  // Middle folders are dropped: "Map1/a/b.png" gives "tiles_map1" and "b.png".
  return AssetName{"tiles_" + s.substr(0, first), AfterLastSlash(s)};
}

// No extension is added, so the caller's name must carry it.
AssetName SoundName(const std::string& path) {
  const std::string s = Lower(path);
  return {"sound_" + s, s};
}

std::string ResourceAssetName(const std::string& name) {
  std::string n = Lower(name);
  // "Cfg.lua" becomes "assets/temp/res/cfg.lua.bytes"; a plain "Main" ends in "main.tpl".
  if (EndsWith(n, "3620font"))
    n += ".txt";
  else if (EndsWith(n, ".lua"))
    n += ".bytes";
  else
    n = WithExt(n, kTemplateExt);
  return "assets/temp/res/" + n;
}

}  // namespace lt::res
