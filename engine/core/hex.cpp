/*
 * Converts bytes and integers to hexadecimal digits and digit pairs back to bytes.
 */
#include "engine/core/hex.h"

namespace lt {
namespace {
constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";
}  // namespace

void AppendHexByte(std::string& out, unsigned char byte, bool upper) {
  const char* d = upper ? kUpper : kLower;
  out.push_back(d[byte >> 4]);
  out.push_back(d[byte & 15]);
}

std::string HexEncode(const unsigned char* bytes, size_t n, bool upper) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) AppendHexByte(out, bytes[i], upper);
  return out;
}

std::string HexEncode(std::string_view bytes, bool upper) {
  return HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), upper);
}

std::string HexOfValue(uint64_t value, int digits) {
  // The cap keeps the shift below 64, beyond which it would be undefined. For 0x1a2b and 3 digits
  // the shifts 8, 4 and 0 give "a2b"; zero or fewer digits give an empty string.
  if (digits > 16) digits = 16;
  std::string out;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kLower[(value >> shift) & 15]);
  return out;
}

std::optional<std::string> HexDecode(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    // One bad digit discards the whole result. "4F" gives 4 << 4 | 15 = 79, and an empty text
    // decodes to an empty string rather than nullopt.
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

}  // namespace lt
