// The packaged version manifest the installation carries, and the forced-upgrade decision
// taken from it.
#include "fuzz/fuzz_common.h"
#include "host/boot/version_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), true);
  (void)init;
  auto m = lt::ParsePackagedManifest(lt::fuzz::Bytes(data, size), "com.lanthorn.example", "fuzz");
  if (!m) return 0;
  for (const auto& [name, ver] : m->items)
    if (!lt::IsSafeFileName(name)) std::abort();
  lt::NeedsForcedUpgrade(&*m, 7);
  return 0;
}
