// Writes bundle archives. The output depends only on the set of (name, kind, bytes) added, not
// on the order of adding or on the time: entries are sorted by name and nothing else (no dates,
// no paths of the sources) goes into the file. The file is written beside its final name and
// renamed over it only when complete, so a failed or interrupted write never leaves a partial
// bundle under the final name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/bundle/bundle_format.h"

namespace lt {

class BundleWriter {
 public:
  // Adds an entry whose bytes are given now.
  void AddBytes(std::string name, AssetKind kind, std::string bytes);
  // Adds an entry read from `sourcePath` when Write runs (streamed, not held in memory).
  void AddFile(std::string name, AssetKind kind, std::string sourcePath);

  size_t size() const { return entries_.size(); }

  // Called after each entry's data is written: (entries done, entries in all, entry name).
  using Progress = std::function<void(size_t done, size_t total, const std::string& name)>;

  // Writes the bundle to `path`. Throws BundleError naming `path` and the entry for an invalid
  // or duplicate name or an invalid kind (nothing is written then), naming the source file for
  // a source that cannot be read, and naming `path` for a write failure; the partial file is
  // removed in every case.
  void Write(const std::string& path, const Progress& progress = {}) const;

 private:
  struct Entry {
    std::string name;
    AssetKind kind;
    bool fromFile;
    std::string data;  // the bytes, or the source path when fromFile
  };
  std::vector<Entry> entries_;
};

}  // namespace lt
