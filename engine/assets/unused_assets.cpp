/*
 * Keeps a process-wide list of sweep callbacks, each paired with a counter-issued id, and on
 * request calls them one after another, adding up the counts they return.
 */
#include "engine/assets/unused_assets.h"

#include <utility>
#include <vector>

namespace lt {
namespace {

struct Sweepers {
  int nextId = 1;
  uint64_t runs = 0;
  std::vector<std::pair<int, UnusedAssetSweeper>> list;
};

Sweepers& State() {
  static Sweepers s;
  return s;
}

}  // namespace

int AddUnusedAssetSweeper(UnusedAssetSweeper sweep) {
  Sweepers& s = State();
  const int id = s.nextId++;
  s.list.emplace_back(id, std::move(sweep));
  return id;
}

// An id that is not in the list changes nothing, so removing twice is harmless.
void RemoveUnusedAssetSweeper(int id) {
  auto& list = State().list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->first == id) {
      list.erase(it);
      return;
    }
  }
}

size_t UnloadUnusedAssets() {
  Sweepers& s = State();
  ++s.runs;
  size_t released = 0;
  for (auto& [id, sweep] : s.list)
    if (sweep) released += sweep();
  return released;
}

uint64_t UnloadUnusedAssetsRuns() { return State().runs; }

}  // namespace lt
