/*
 * Turns a payload into a client frame, scrambles or restores frames in place, and supplies the
 * scramble constant and the shared serial counter. BuildFrame leaves the bytes plain, so Scramble
 * has to run on the finished frame.
 */
#include "host/net/frame.h"

#include <stdexcept>
#include <string>

#include "engine/core/settings.h"

namespace lt::net {

uint8_t ScrambleConstantFromSettings() {
  long long v = Settings::GetInt("scramble", kDefaultScrambleConstant);
  if (v < 0 || v > 255)
    throw std::invalid_argument("setting scramble must be one byte (0..255), got " + std::to_string(v));
  return static_cast<uint8_t>(v);
}

uint8_t& PackageSerialNumber() {
  static uint8_t tPackageSerialNumber = 0;
  return tPackageSerialNumber;
}

std::vector<uint8_t> BuildFrame(uint8_t serial, int src, int dst, int module, int action,
                                std::span<const uint8_t> payload) {
  std::vector<uint8_t> f(CLIENT_HEADER_LEN + payload.size());
  // The prefix does not count its own two bytes: 3 payload bytes make a 12-byte frame with L = 10.
  const auto L = static_cast<uint16_t>(payload.size() + 7);
  f[0] = static_cast<uint8_t>(L & 0xFF);
  f[1] = static_cast<uint8_t>(L >> 8);
  f[2] = serial;
  f[3] = static_cast<uint8_t>(src);
  f[4] = static_cast<uint8_t>(dst);
  f[5] = static_cast<uint8_t>(module & 0xFF);
  f[6] = static_cast<uint8_t>((module >> 8) & 0xFF);
  f[7] = static_cast<uint8_t>(action & 0xFF);
  f[8] = static_cast<uint8_t>((action >> 8) & 0xFF);
  for (size_t i = 0; i < payload.size(); ++i) f[CLIENT_HEADER_LEN + i] = payload[i];
  return f;
}

void Scramble(std::span<uint8_t> b, uint8_t constant) {
  const size_t n = b.size();
  if (n <= 2) return;
  for (size_t j = 2; j + 1 < n; ++j) b[j] ^= b[j + 1];
  b[n - 1] ^= constant;
}

void Unscramble(std::span<uint8_t> b, uint8_t constant) {
  const size_t n = b.size();
  if (n <= 2) return;
  b[n - 1] ^= constant;
  // Descending, because b[j + 1] must already be restored: 03 06 58 with constant 5C gives 04,
  // then 02, then 01.
  for (size_t j = n - 1; j-- > 2;) b[j] ^= b[j + 1];
}

}  // namespace lt::net
