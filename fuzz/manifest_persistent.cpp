// The persistent version manifest as found on storage: loaded (or set aside), changed,
// written back and read again, which must give the same versions.
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "host/boot/version_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), true);
  (void)init;
  const std::string& dir = lt::fuzz::ScratchDir();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/version.xml", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  lt::PersistentManifest m = lt::PersistentManifest::Load(dir, "version.xml");
  lt::HotResManager::Item it;
  it.name = "lua";
  it.ver = 9;
  it.md5 = "0123456789abcdef0123456789abcdef";
  it.pack = 1;
  m.SaveVersion("lua", it);
  if (!m.Write(dir, "version.xml")) return 0;
  lt::PersistentManifest again = lt::PersistentManifest::Load(dir, "version.xml");
  if (again.setAside() || again.versions() != m.versions() || again.zipDone() != m.zipDone()) std::abort();
  return 0;
}
