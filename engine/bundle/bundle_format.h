// The bundle archive layout (docs/formats.md describes it for people), the asset kinds a bundle
// stores and the error every bundle reader and writer reports.
//
// Invariants of a valid file: all numbers little-endian; a 32-byte header, then the entry table
// (32 bytes per entry) and the name pool, then the data of each entry at a 16-byte aligned
// offset in table order. Entries are sorted by name (byte order), names are unique, non-empty,
// valid UTF-8 without NUL, and data ranges lie inside the file without overlapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lt {

// What an entry holds. The numbers are stored in the file: never renumber.
enum class AssetKind : uint8_t {
  Text = 1,                 // text and byte assets: scripts, descriptor files, tables
  Template = 2,             // object template (JSON scene-object tree)
  Scene = 3,                // scene (same JSON form as a template)
  Texture = 4,              // PNG image
  Audio = 5,                // WAV clip
  FontAtlas = 6,            // bitmap font or sprite atlas description
  AnimationController = 7,  // animation controller (JSON)
  NavMesh = 8,              // navigation mesh data
  Binary = 9,               // anything else, stored as it is
  Mesh = 10,                // mesh geometry (JSON)
  Material = 11,            // material (JSON)
};

// "text", "template", ... as used by the packer and in messages; nullptr for a value outside
// the enumeration.
const char* AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(std::string_view name);
// True for the stored numbers 1..11.
bool IsValidAssetKind(uint8_t value);

// The engine's own file extensions for the JSON asset kinds, and the kind a source file gets
// from its extension when nothing else says (compared without regard to ASCII case):
// .txt .lua .bytes .pb .csv .xml .md .json -> text; .tpl -> template; .scene -> scene;
// .png -> texture; .wav .mp3 .ogg -> audio; .fnt .atlas -> font-atlas; .ctrl -> animation controller;
// .navmesh -> navmesh; .mesh -> mesh; .mat -> material; anything else -> binary.
inline constexpr std::string_view kTemplateExtension = ".tpl";
inline constexpr std::string_view kSceneExtension = ".scene";
AssetKind AssetKindForPath(std::string_view path);

namespace bundle_format {
inline constexpr char kMagic[8] = {'L', 'T', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kEntrySize = 32;
inline constexpr uint64_t kDataAlignment = 16;
inline constexpr size_t kMaxNameLength = 0xFFFF;

// Header field offsets.
inline constexpr size_t kOffMagic = 0, kOffVersion = 8, kOffFlags = 10, kOffCount = 12, kOffIndexSize = 16,
                        kOffIndexCrc = 24, kOffHeaderCrc = 28;
// Entry field offsets within one 32-byte record.
inline constexpr size_t kEntOffset = 0, kEntSize = 8, kEntCrc = 16, kEntNameOffset = 20, kEntNameLength = 24,
                        kEntKind = 26, kEntReserved8 = 27, kEntReserved32 = 28;

constexpr uint64_t AlignUp(uint64_t v) { return (v + kDataAlignment - 1) / kDataAlignment * kDataAlignment; }

// CRC-32 (the zlib / PNG polynomial), continuing from `crc` (0 to start).
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// Whether `name` is acceptable as an entry name: 1..kMaxNameLength bytes, valid UTF-8, no NUL.
// When not, `why` (if given) says what is wrong.
bool IsValidName(std::string_view name, std::string* why = nullptr);
}  // namespace bundle_format

// A fault in a bundle file or in writing one. what() names the file and, where they apply, the
// entry and the byte offset; the parts are also readable one by one.
class BundleError : public std::runtime_error {
 public:
  static constexpr uint64_t kNoOffset = UINT64_MAX;
  BundleError(std::string file, std::string problem, std::string entry = {}, uint64_t offset = kNoOffset);
  const std::string& file() const { return file_; }
  const std::string& problem() const { return problem_; }
  const std::string& entry() const { return entry_; }
  uint64_t offset() const { return offset_; }

 private:
  std::string file_, problem_, entry_;
  uint64_t offset_;
};

}  // namespace lt
