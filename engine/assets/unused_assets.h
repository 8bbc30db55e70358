// Unloading the assets nothing references any more. Loaded assets live as long as a Handle
// holds them; the holders that keep assets for reuse (caches) register a sweeper here, and
// UnloadUnusedAssets asks each of them to let go of every asset that only it still holds.
// Frame thread only; a sweeper must not register or remove sweepers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lt {

// Lets go of the assets that only the caller's cache holds; returns how many it released.
using UnusedAssetSweeper = std::function<size_t()>;

// Registers `sweep`; the id removes it again.
int AddUnusedAssetSweeper(UnusedAssetSweeper sweep);
void RemoveUnusedAssetSweeper(int id);

// Runs every sweeper in the order they were added; returns the assets released in all.
size_t UnloadUnusedAssets();
// How many times UnloadUnusedAssets ran in this process.
uint64_t UnloadUnusedAssetsRuns();

// The usual sweep of a cache keyed by name: drops every entry whose handle is the asset's only
// reference, and every entry whose asset was destroyed. `Map` maps to Handle<T>.
template <class Map>
size_t SweepUnreferenced(Map& cache) {
  size_t released = 0;
  for (auto it = cache.begin(); it != cache.end();) {
    const auto* held = it->second.get();  // none once the asset was destroyed
    if (!held || held->ref_count() <= 1) {
      it = cache.erase(it);
      ++released;
    } else {
      ++it;
    }
  }
  return released;
}

}  // namespace lt
