// The naming scheme of the resource reads: each read turns the path-like name that scripts
// and host code use into a bundle name (the catalogue key) and an asset name. Pure string
// work, no catalogue or bundle access. A name too short for its prefix gives nullopt.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lt::res {

// ---- names the host keeps for itself in the persistent data directory ----
//
// The host writes its own files beside the catalogue's: the persistent manifest and its
// write-aside and set-aside copies, the preferences database with the files SQLite keeps next
// to it, the HTML log, the web-image folder, and the temporary names every writer uses before
// it renames a complete file into place. A catalogue name that meets one of them would be
// fetched over the host's own file (or be removed by the writer's clean-up), so such a name is
// refused wherever a catalogue name is accepted: by the host when it reads a manifest and by
// the packer when it builds one. This table is the one list; a writer that adds a file or a
// suffix of its own adds it here.
//
// Header-only so that the packer uses the very same list without linking the host.

// Suffixes a writer appends to a file's name while the file is incomplete or set aside.
inline constexpr const char* kDownloadSuffix = ".download";  // a download before its rename
inline constexpr const char* kPartSuffix = ".part";          // an unpacked or written file before its rename
inline constexpr const char* kTempSuffix = ".tmp";           // the persistent manifest before its rename
inline constexpr const char* kBrokenSuffix = ".broken";      // a file set aside as unreadable

// The longest suffix above: a name whose last component cannot take it does not fit.
inline constexpr size_t kLongestWriteAsideSuffix = 9;  // ".download"
// The file-name limit of the file systems the client runs on (bytes of one path component).
inline constexpr size_t kMaxFileNameBytes = 255;

struct ReservedName {
  enum Kind {
    Family,  // the first path component is `text`, or `text` followed by '.' or '-' and more
    Folder,  // the first path component is `text`
    Suffix,  // the last path component ends in `text` (and is longer than it)
  };
  const char* text;
  Kind kind;
  const char* owner;  // what the host keeps under that name, for the refusal message
};

inline constexpr std::array<ReservedName, 8> kReservedNames{{
    {"version.xml", ReservedName::Family, "the persistent manifest and its write-aside and set-aside copies"},
    {"prefs.db", ReservedName::Family, "the preferences database and the files SQLite keeps beside it"},
    {"Log.html", ReservedName::Family, "the HTML log"},
    {"hotDownload", ReservedName::Folder, "the web-image folder"},
    {kDownloadSuffix, ReservedName::Suffix, "the write-aside name of a download"},
    {kPartSuffix, ReservedName::Suffix, "the write-aside name of an unpacked or written file"},
    {kTempSuffix, ReservedName::Suffix, "the write-aside name of the persistent manifest"},
    {kBrokenSuffix, ReservedName::Suffix, "the set-aside name of an unreadable file"},
}};

namespace detail {
// ASCII letters compared without case: the persistent folder of a device may sit on a file
// system that ignores case, where "Version.XML" is the manifest.
inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace detail

// What the host keeps under `name` when it is one of its own names; none otherwise.
inline std::optional<std::string> ReservedNameOwner(std::string_view name) {
  const size_t slash = name.find('/');
  const std::string_view first = name.substr(0, slash);
  const size_t lastSlash = name.rfind('/');
  const std::string_view last = lastSlash == std::string_view::npos ? name : name.substr(lastSlash + 1);
  for (const ReservedName& r : kReservedNames) {
    const std::string_view t = r.text;
    bool hit = false;
    switch (r.kind) {
      case ReservedName::Family:
        hit = detail::SameText(first.substr(0, t.size()), t) &&
              (first.size() == t.size() || first[t.size()] == '.' || first[t.size()] == '-');
        break;
      case ReservedName::Folder:
        hit = detail::SameText(first, t);
        break;
      case ReservedName::Suffix:
        hit = last.size() > t.size() && detail::SameText(last.substr(last.size() - t.size()), t);
        break;
    }
    if (hit) return std::string(r.owner);
  }
  return std::nullopt;
}

// Whether every component of `name` fits the file-name limit, the last one with the longest
// write-aside suffix appended (a file that cannot be written aside cannot be saved).
inline bool WriteAsideFits(std::string_view name) {
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    const size_t len = (slash == std::string_view::npos ? name.size() : slash) - start;
    if (slash == std::string_view::npos) return len + kLongestWriteAsideSuffix <= kMaxFileNameBytes;
    if (len > kMaxFileNameBytes) return false;
    start = slash + 1;
  }
}

// Why `name` cannot be a catalogue name on top of the path rules (reserved or too long for its
// write-aside form); none when it can.
inline std::optional<std::string> CatalogueNameProblem(std::string_view name) {
  if (auto owner = ReservedNameOwner(name)) return "it is reserved for " + *owner;
  if (!WriteAsideFits(name))
    return "it is too long: with \"" + std::string(kDownloadSuffix) + "\" it passes the " +
           std::to_string(kMaxFileNameBytes) + "-byte file-name limit";
  return std::nullopt;
}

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
