// The shared hexadecimal helpers: every byte both ways, both letter cases, and every way a hex
// text can be malformed.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/hex.h"

namespace lt {
namespace {

TEST(HexTest, EncodesEveryByteAndDecodesBothCases) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string lower = HexEncode(all);
  ASSERT_EQ(lower.size(), 512u);
  EXPECT_EQ(lower.substr(0, 8), "00010203");
  EXPECT_EQ(lower.substr(504), "fcfdfeff");
  EXPECT_EQ(HexEncode(std::string_view("\x01\xab", 2), true), "01AB");
  EXPECT_EQ(HexDecode(lower), all);
  EXPECT_EQ(HexDecode(HexEncode(all, true)), all);
  EXPECT_EQ(HexDecode(""), std::string());
  EXPECT_EQ(HexOfValue(0x0123456789abcdefull, 16), "0123456789abcdef");
  EXPECT_EQ(HexOfValue(0xabcull, 2), "bc");
  std::string out = "x";
  AppendHexByte(out, 0x7f);
  EXPECT_EQ(out, "x7f");
}

TEST(HexTest, RefusesMalformedText) {
  for (const char* bad : {"0", "abc", "0g", "g0", " 0", "00 ", "-1", "0x00"}) EXPECT_FALSE(HexDecode(bad)) << bad;
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('/'), -1);
  EXPECT_EQ(HexDigitValue(':'), -1);
  EXPECT_EQ(HexDigitValue('@'), -1);
  EXPECT_EQ(HexDigitValue('G'), -1);
}

}  // namespace
}  // namespace lt
