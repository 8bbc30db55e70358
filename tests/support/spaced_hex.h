// Bytes as upper-case hex pairs separated by single spaces ("0A FF 00"), the form the tests
// compare wire messages in.
#pragma once

#include <string>

#include "engine/core/hex.h"

namespace lt::test {

inline std::string SpacedHex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    AppendHexByte(out, c, /*upper=*/true);
  }
  return out;
}

}  // namespace lt::test
