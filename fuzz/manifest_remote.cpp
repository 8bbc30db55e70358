// The remote version manifest as the version server sends it, and its entries put into the
// catalogue (emptied again after each input), packs activated in a preferences store.
#include "engine/io/prefs.h"
#include "fuzz/fuzz_common.h"
#include "host/boot/version_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Packs reached by their "lday" are activated in the preferences store.
  static bool init = (lt::fuzz::QuietLog(), lt::PlayerPrefs::Open(lt::fuzz::ScratchDir() + "/prefs.db"), true);
  (void)init;
  auto m = lt::ParseRemoteManifest(lt::fuzz::Bytes(data, size), "com.lanthorn.example", "fuzz");
  if (!m) return 0;
  for (const auto& [item, lday] : m->items)
    if (!lt::IsSafeFileName(item.name)) std::abort();
  lt::ApplyRemoteManifest(*m, 3);
  lt::HotResManager::items.clear();
  lt::HotResManager::urls.clear();
  lt::HotResManager::usePackCache.clear();
  return 0;
}
