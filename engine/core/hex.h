// Hexadecimal text of bytes: one encoder and one decoder for every digest, id and dump the
// host writes or reads, so that a byte reads the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

// Two hexadecimal digits per byte, high nibble first ("\x01\xab" -> "01ab"); lower case
// unless `upper`.
std::string HexEncode(std::string_view bytes, bool upper = false);
std::string HexEncode(const unsigned char* bytes, size_t n, bool upper = false);
// Appends the two digits of one byte.
void AppendHexByte(std::string& out, unsigned char byte, bool upper = false);
// The lowest `digits` nibbles of `value` (at most 16), most significant first, lower case.
std::string HexOfValue(uint64_t value, int digits);

// The value of one hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a text of digit pairs (either case); none for an odd number of digits or any
// other character.
std::optional<std::string> HexDecode(std::string_view hex);

}  // namespace lt
