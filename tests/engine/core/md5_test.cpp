// The shared MD5 helper: known vectors (RFC 1321 and a binary one), one-shot and fed in
// pieces, and a digest that cannot be taken twice.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/md5.h"

namespace lt {
namespace {

TEST(Md5Test, KnownDigestsOneShotAndInPieces) {
  struct Vector {
    std::string text, md5;
  } vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(Md5Hex(v.text), v.md5) << v.text;
    Md5Hasher h;
    for (char c : v.text) h.Update(&c, 1);
    h.Update("", 0);
    EXPECT_EQ(h.FinalHex(), v.md5) << v.text;
  }
  Md5Hasher spent;
  spent.FinalHex();
  EXPECT_THROW(spent.FinalHex(), std::logic_error);
}

}  // namespace
}  // namespace lt
