#include "host/script/helper_uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/io/prefs.h"

namespace lt {
namespace {
std::string& Cached() {
  static std::string uuid;
  return uuid;
}
}  // namespace

std::string NewInstallationUUID() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  static const char* const kDigits = "0123456789abcdef";
  std::string out(32, '0');
  for (size_t i = 0; i < sizeof bytes; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string InstallationUUID() {
  std::string& uuid = Cached();
  if (!uuid.empty()) return uuid;
  uuid = PlayerPrefs::GetString("UUID");
  if (!uuid.empty()) return uuid;
  uuid = NewInstallationUUID();
  if (PlayerPrefs::IsOpen()) {
    PlayerPrefs::SetString("UUID", uuid);
    PlayerPrefs::Save();
  } else {
    Debug::LogWarning("UUID: the preferences store is not open; the installation id is not kept");
  }
  return uuid;
}

void ForgetInstallationUUID() { Cached().clear(); }

}  // namespace lt
