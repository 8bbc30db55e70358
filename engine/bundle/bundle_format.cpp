// Asset kind names, the extension table, CRC-32 and name checks shared by the bundle reader and
// writer.
#include "engine/bundle/bundle_format.h"

#include <lzma.h>

#include <array>

namespace lt {

namespace {
struct KindName {
  AssetKind kind;
  const char* name;
};
// Both name lookups go through this table. A new kind needs a row here, a larger array size and a
// wider range in IsValidAssetKind, or bundles using it are refused on opening.
constexpr std::array<KindName, 11> kKindNames = {{
    {AssetKind::Text, "text"},
    {AssetKind::Template, "template"},
    {AssetKind::Scene, "scene"},
    {AssetKind::Texture, "texture"},
    {AssetKind::Audio, "audio"},
    {AssetKind::FontAtlas, "font-atlas"},
    {AssetKind::AnimationController, "animation-controller"},
    {AssetKind::NavMesh, "navmesh"},
    {AssetKind::Binary, "binary"},
    {AssetKind::Mesh, "mesh"},
    {AssetKind::Material, "material"},
}};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  // Drops the front so that both views have equal length and can be compared index by index.
  s.remove_prefix(s.size() - suffix.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (LowerAscii(s[i]) != LowerAscii(suffix[i])) return false;
  return true;
}
}  // namespace

const char* AssetKindName(AssetKind kind) {
  for (const auto& k : kKindNames)
    if (k.kind == kind) return k.name;
  // A value outside the table gives null, which must not be appended to a string unchecked;
  // LoadBytes tests for it when it names the wanted kind.
  return nullptr;
}

std::optional<AssetKind> AssetKindFromName(std::string_view name) {
  for (const auto& k : kKindNames)
    if (name == k.name) return k.kind;
  return std::nullopt;
}

bool IsValidAssetKind(uint8_t value) { return value >= 1 && value <= 11; }

AssetKind AssetKindForPath(std::string_view path) {
  struct Ext {
    std::string_view ext;
    AssetKind kind;
  };
  static constexpr Ext table[] = {
      {".txt", AssetKind::Text},
      {".lua", AssetKind::Text},
      {".bytes", AssetKind::Text},
      {".pb", AssetKind::Text},
      {".csv", AssetKind::Text},
      {".xml", AssetKind::Text},
      {".md", AssetKind::Text},
      {".json", AssetKind::Text},
      {kTemplateExtension, AssetKind::Template},
      {kSceneExtension, AssetKind::Scene},
      {".png", AssetKind::Texture},
      {".wav", AssetKind::Audio},
      {".mp3", AssetKind::Audio},
      {".ogg", AssetKind::Audio},
      {".fnt", AssetKind::FontAtlas},
      {".atlas", AssetKind::FontAtlas},
      {".ctrl", AssetKind::AnimationController},
      {".navmesh", AssetKind::NavMesh},
      {".mesh", AssetKind::Mesh},
      {".mat", AssetKind::Material},
  };
  // Compares the end of the whole path, ignoring ASCII case, and the first matching row wins:
  // "ui/Hero.PNG" is a texture. Anything unmatched, including a path without an extension, becomes
  // Binary.
  for (const auto& e : table)
    if (EndsWithNoCase(path, e.ext)) return e.kind;
  return AssetKind::Binary;
}

namespace bundle_format {

// `crc` is the running value, so data can be checksummed in pieces by passing in the previous
// result. Zero bytes return it unchanged.
uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  // lzma_crc32 takes a size_t, but keep chunks modest so that nothing depends on that.
  while (size > 0) {
    // Takes at most 1 GiB per pass, so 2.5 GiB needs three.
    size_t n = size > (size_t(1) << 30) ? (size_t(1) << 30) : size;
    crc = lzma_crc32(p, n, crc);
    p += n;
    size -= n;
  }
  return crc;
}

// `why` may be null and is written only on failure.
bool IsValidName(std::string_view name, std::string* why) {
  auto fail = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  if (name.empty()) return fail("empty name");
  if (name.size() > kMaxNameLength) return fail("name longer than 65535 bytes");
  size_t i = 0;
  while (i < name.size()) {
    auto c = static_cast<uint8_t>(name[i]);
    if (c == 0) return fail("name holds a NUL byte");
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // The lead byte gives the sequence length and the top bits of the code point; each
      // continuation byte then adds six more.
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return fail("name is not valid UTF-8");
    }
    // A sequence cut off by the end of the name is refused before its missing bytes would be read.
    if (i + len > name.size()) return fail("name is not valid UTF-8");
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<uint8_t>(name[i + k]);
      if ((cc & 0xC0) != 0x80) return fail("name is not valid UTF-8");
      // For the bytes C3 A9, cp starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t minFor[5] = {0, 0, 0x80, 0x800, 0x10000};
    // minFor is indexed by sequence length and holds the smallest value that needs it. The bytes
    // C0 80 decode to 0, below 0x80, so a NUL cannot slip past the check above in a longer form.
    if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("name is not valid UTF-8");
    i += len;
  }
  return true;
}

}  // namespace bundle_format

namespace {
// Adds the bracketed part only for details that are present, for example "bundle 'a': bad magic
// (offset 0)" when no entry is named.
std::string Describe(const std::string& file, const std::string& problem, const std::string& entry, uint64_t offset) {
  std::string s = "bundle '" + file + "': " + problem;
  if (!entry.empty() || offset != BundleError::kNoOffset) {
    s += " (";
    if (!entry.empty()) s += "entry '" + entry + "'";
    if (offset != BundleError::kNoOffset) {
      if (!entry.empty()) s += ", ";
      s += "offset " + std::to_string(offset);
    }
    s += ")";
  }
  return s;
}
}  // namespace

// The base class is initialised before the members, so Describe reads the strings while they are
// still intact; only afterwards are they moved into the fields.
BundleError::BundleError(std::string file, std::string problem, std::string entry, uint64_t offset)
    : std::runtime_error(Describe(file, problem, entry, offset)),
      file_(std::move(file)),
      problem_(std::move(problem)),
      entry_(std::move(entry)),
      offset_(offset) {}

}  // namespace lt
