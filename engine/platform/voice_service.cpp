#include "engine/platform/voice_service.h"

#include "engine/core/hex.h"
#include "engine/platform/simulated_voice.h"

namespace lt {
namespace {

// FNV-1a, 64 bits: enough for the simulation to tell a buffer made with the right key from
// one made with another; not a cryptographic signature.
uint64_t Fnv(const std::string& data, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::vector<uint8_t> GenAuthBuffer(int appId, const std::string& roomId, const std::string& openId,
                                   const std::string& key) {
  std::string fields = std::to_string(appId) + '\n' + roomId + '\n' + openId + '\n';
  uint64_t digest = Fnv(fields, Fnv(key));
  std::string out = "LTAUTH1\n" + fields;
  out += HexOfValue(digest, 16);
  return std::vector<uint8_t>(out.begin(), out.end());
}

namespace Voice {
namespace {
std::unique_ptr<VoiceService>& Slot() {
  static std::unique_ptr<VoiceService> current;
  return current;
}
}  // namespace

VoiceService& CurrentService() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<SimulatedVoiceService>();
  return *slot;
}

void SetCurrentService(std::unique_ptr<VoiceService> service) { Slot() = std::move(service); }

}  // namespace Voice
}  // namespace lt
