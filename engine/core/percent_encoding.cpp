/*
 * Walks the text byte by byte, so a multi-byte character becomes one escape for each of its bytes.
 */
#include "engine/core/percent_encoding.h"

#include "engine/core/hex.h"

namespace lt {

std::string PercentEncode(std::string_view text, std::string_view keep) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    // A zero byte is escaped even if `keep` lists it; keeping "/" turns "a/b c" into "a/b%20c".
    if (unreserved || (c != 0 && keep.find(ch) != std::string_view::npos)) {
      out += ch;
    } else {
      out += '%';
      AppendHexByte(out, c, /*upper=*/true);
    }
  }
  return out;
}

}  // namespace lt
