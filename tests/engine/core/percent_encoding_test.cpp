// The one percent-encoder of the project (form values, download addresses, file:// addresses).
#include "engine/core/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace lt {
namespace {

TEST(PercentEncoding, EscapesEveryByteButTheUnreservedAndTheKept) {
  struct Case {
    std::string in;
    std::string keep;
    std::string out;
  } cases[] = {
      {"AZaz09-._~", "", "AZaz09-._~"},
      {"a b", "", "a%20b"},  // a space is %20, never '+'
      {"#%?&=+/", "", "%23%25%3F%26%3D%2B%2F"},
      {"sub/a b#1%?.bin", "/", "sub/a%20b%231%25%3F.bin"},
      {"中", "", "%E4%B8%AD"},
      {std::string("a\0b", 3), "", "a%00b"},
      {std::string("a\0b", 3), std::string("\0", 1), "a%00b"},  // NUL is never kept
      {"\x7f\xff", "", "%7F%FF"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.in, c.keep), c.out) << c.in;
  EXPECT_EQ(PercentEncodePath("ui_a b/c#d"), "ui_a%20b/c%23d");
}

}  // namespace
}  // namespace lt
