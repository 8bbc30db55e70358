// The unpack-name table "abcode.txt".
#include "fuzz/fuzz_common.h"
#include "host/boot/version_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), true);
  (void)init;
  // Both names of each parsed pair must pass IsSafeFileName; one that fails aborts the process,
  // which the fuzzer records as a crash.
  for (const auto& [from, to] : lt::ParseAbcodes(lt::fuzz::Bytes(data, size)))
    if (!lt::IsSafeFileName(from) || !lt::IsSafeFileName(to)) std::abort();
  return 0;
}
