// The bundle reader: header, index and entry data of a bundle file, then every entry read
// (CRC checked) and found by name.
#include "engine/bundle/bundle.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), true);
  (void)init;
  static lt::fuzz::MemFile file;
  const std::string& path = file.Write(data, size);
  lt::Handle<lt::Bundle> b;
  try {
    b = lt::Bundle::OpenOrThrow(path);
  } catch (const lt::BundleError&) {
    return 0;
  }
  for (const lt::BundleEntry& e : b->entries()) {
    try {
      std::string bytes = b->Read(e);
      if (bytes.size() != e.size) std::abort();
    } catch (const lt::BundleError&) {
    }
    if (!b->Find(e.name, e.kind)) std::abort();
  }
  b->Find("main");
  b->Find("MAIN.lua");
  b->Unload();
  return 0;
}
