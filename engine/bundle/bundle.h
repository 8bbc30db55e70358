// An opened bundle archive: its validated index and the open file, read entry by entry.
//
// Opening reads the header and the index and checks all of it before the bundle exists: magic,
// version, flags, both CRCs, counts and sizes against the file's size, every entry's name,
// kind, alignment and data range, name order (which makes names unique) and that no two data
// ranges overlap. Nothing is allocated from a length field that has not been checked against
// the file's size. Entry data is checked against its CRC each time it is read.
//
// Finding an asset by name (Find), first rule that matches wins:
//   1. an entry whose name is exactly `name`;
//   2. an entry whose name equals `name` without regard to ASCII case;
//   3. an entry whose last path component ("a/b/Hero.tpl" -> "Hero.tpl") equals `name`,
//      case ignored;
//   4. the same with that component's extension removed ("Hero").
// Within a rule, entries of the wanted kind are taken in table (name) order, so the answer is
// deterministic when several match.
//
// Asynchronous opening (OpenAsync) needs no thread: the request advances on the frame thread
// each time isDone() is asked (first the header, then the index), so a frame task awaiting it
// with Done(request) ends a couple of frames later; bundle() finishes it at once.
//
// Frame thread only, like every engine object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/core/object.h"

namespace lt {

struct BundleEntry {
  std::string name;
  AssetKind kind;
  uint64_t offset;  // of the data, from the start of the file
  uint64_t size;
  uint32_t crc;
};

class Bundle : public Object {
 public:
  // Opens and validates `path`; throws BundleError naming the file, the entry and the offset
  // of the first fault found.
  static Handle<Bundle> OpenOrThrow(const std::string& path);
  // The same, answering none and writing the error to the engine log instead of throwing.
  static Handle<Bundle> Open(const std::string& path);

  ~Bundle() override;

  const std::string& path() const { return path_; }
  uint64_t fileSize() const { return fileSize_; }
  // In table order (sorted by name).
  const std::vector<BundleEntry>& entries() const { return entries_; }

  // The entry a load of `name` as `kind` reads (rules in the file comment), or nullptr.
  const BundleEntry* Find(std::string_view name, AssetKind kind) const;
  // The same rules, any kind.
  const BundleEntry* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  // The bytes of an entry of this bundle. Throws BundleError (file, entry, offset) when the
  // file cannot be read, has changed size, the CRC does not match, or the bundle is unloaded.
  std::string Read(const BundleEntry& entry) const;
  // Loads the asset `name` of `kind`: none (silently) when no entry has that name; none with an
  // error line in the engine log when the name exists only with another kind or its data
  // cannot be read or fails its CRC.
  std::optional<std::string> LoadBytes(std::string_view name, AssetKind kind) const;
  // Reads every entry and checks its CRC; throws the first fault.
  void Verify() const;

  // Closes the file; later reads fail. Also done when the object is destroyed.
  void Unload();
  bool loaded() const { return fd_ >= 0; }

 private:
  friend class BundleOpenRequest;
  Bundle() = default;
  void OnObjectDestroyed() override;
  // The two steps of opening; each throws BundleError.
  void OpenHeader(const std::string& path);
  void ReadIndex();
  void BuildLookup();
  const BundleEntry* FindRule(std::string_view name, const AssetKind* kind) const;

  std::string path_;
  int fd_ = -1;
  uint64_t fileSize_ = 0;
  uint32_t count_ = 0;
  uint64_t indexSize_ = 0;
  uint32_t indexCrc_ = 0;
  std::vector<BundleEntry> entries_;
  // Lower-cased full name, last component and its stem -> entry indices in table order.
  std::unordered_map<std::string, std::vector<uint32_t>> byLower_, byBase_, byStem_;
};

// A pending asynchronous open (see the file comment).
class BundleOpenRequest : public Object {
 public:
  static Handle<BundleOpenRequest> Start(const std::string& path);

  // Advances the open by one step when it is not finished; true once it has finished,
  // successfully or not.
  bool isDone();
  // 0 before the header, 0.5 after it, 1 when finished.
  float progress() const;
  // Finishes the open at once if needed; the bundle, or none when it failed.
  Handle<Bundle> bundle();
  // The failure (what() of the BundleError), empty while pending or after success.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  explicit BundleOpenRequest(std::string path) : path_(std::move(path)) {}
  void Step();
  std::string path_;
  Handle<Bundle> bundle_;
  std::string error_;
  int stage_ = 0;  // 0: nothing read, 1: header read, 2: finished
};

inline Handle<BundleOpenRequest> OpenBundleAsync(const std::string& path) { return BundleOpenRequest::Start(path); }

}  // namespace lt
