// Helper's numbers, bits and digests: tables of cases at the 32-bit limits and negative
// indices, CalculateItems against the plain sum it stands for, and the known digest vectors
// (MD5 of "" and "abc"; RFC 2202 HMAC-SHA1 in Base64).
#include "host/script/helper.h"
#include "tests/host/script/helper_fixture.h"

namespace lt::test {
namespace {

using HelperNumbersTest = HelperFixture;

// Only the low bits of an index count: two for a byte, five for a bit. Byte 5 is therefore byte 1
// and byte -1 is byte 3, while bit 32 is bit 0 and bit -31 is bit 1. Bytes come back unsigned, so
// byte 3 of -1 is 255. Setting bit 31 of 0 gives the most negative integer. The float cases place
// the tolerance between 0.0009 and 0.0011.
TEST_F(HelperNumbersTest, BytesAndBits) {
  Check({
      {"Helper.GetDivideInt(0x1234, 1)", "18"},  // 0x12
      {"Helper.GetDivideInt(0x1234, 5)", "18"},
      {"Helper.GetDivideInt(0x1234, 0)", "52"},       // 0x34
      {"Helper.GetDivideInt(0x12345678, -1)", "18"},  // byte 3
      {"Helper.GetDivideInt(-1, 3)", "255"},
      {"Helper.GetDivideInt(-2147483648, 3)", "128"},
      {"Helper.GetDivideInt(2147483647, 3)", "127"},
      {"Helper.GetBit(-1, 31)", "1"},
      {"Helper.GetBit(-2147483648, 31)", "1"},
      {"Helper.GetBit(2147483647, 31)", "0"},
      {"Helper.GetBit(1, 32)", "1"},
      {"Helper.GetBit(2, -31)", "1"},
      {"Helper.GetBit(5, 1)", "0"},
      {"Helper.SetBit(0, 31)", "-2147483648"},
      {"Helper.SetBit(0, -1)", "-2147483648"},
      {"Helper.SetBit(5, 1)", "7"},
      {"Helper.SetBit(5, 0)", "5"},
      {"Helper.ResetBit(-1, 31)", "2147483647"},
      {"Helper.ResetBit(7, 33)", "5"},
      {"Helper.ResetBit(-2147483648, -2147483648)", "-2147483648"},  // bit 0
      {"Helper.GetBit(2147483648, 0)", "Helper.GetBit: bad argument", true},
      {"Helper.GetDivideInt('1', 0)", "number expected", true},
      {"Helper.IsFloatEqual(1, 1.0009)", "true"},
      {"Helper.IsFloatEqual(1, 1.0011)", "false"},
      {"Helper.IsFloatEqual(-1, 1)", "false"},
  });
}

// With pivot 0, slots 6 to 10 cost 2 each, which makes 10 for m=10 and n=5. For m=26 and n=0 the
// first 25 slots cost 5*(1+2+3+4+5)=75 and slot 26 costs 6, together 81. A total beyond 32 bits is
// an error, not a wrapped number.
TEST_F(HelperNumbersTest, CalculateItemsCases) {
  Check({
      {"Helper.CalculateItems(10, 5, 0)", "10"},
      {"Helper.CalculateItems(6, 5, 0)", "2"},
      {"Helper.CalculateItems(26, 0, 0)", "81"},
      {"Helper.CalculateItems(2147483647, 2147483646, 0)", "429496730"},
      {"Helper.CalculateItems(2147483647, 0, -2147483648)", "does not fit a 32-bit integer", true},
  });
  logs_.clear();
  // When m is not above n, the call still returns: it logs an error and gives INT32_MIN as its
  // marker. Equal values count as wrong order too.
  EXPECT_EQ(Eval<int>("Helper.CalculateItems(5, 5, 0)"), INT32_MIN);
  EXPECT_TRUE(Logged("要开启的格子的编号m要大于已经开启的格子数量n", LogType::Error));
  EXPECT_EQ(Eval<int>("Helper.CalculateItems(4, 9, 0)"), INT32_MIN);
}

TEST_F(HelperNumbersTest, CalculateItemsIsTheSumOfSlotCosts) {
  // Slot k costs ceil((k - pivot) / 5); the closed form must equal the sum over n+1..m.
  for (int pivot = -7; pivot <= 12; ++pivot)
    for (int n = pivot; n <= pivot + 23; ++n) {
      // The sum grows by one slot for each m, so every step of the inner loop checks another range
      // from the same n. With n equal to the pivot it runs 1, 2, 3, 4, 5 and then 7, as the sixth
      // slot costs 2.
      long sum = 0;
      for (int m = n + 1; m <= pivot + 40; ++m) {
        const int d = m - pivot;
        sum += (d + 4) / 5;  // d >= 1, so this is the ceiling
        ASSERT_EQ(Helper::CalculateItems(m, n, pivot), sum) << "m=" << m << " n=" << n << " pivot=" << pivot;
      }
    }
}

// Lua reads '\11' as decimal, so the keys are bytes 0x0b and 0xaa and the data is 0xdd; the second
// backslash is for C++. A key longer than SHA-1's 64-byte block is hashed first, which the 80-byte
// key exercises. The digest has 20 bytes, so its Base64 text is 28 characters whatever the input
// length.
TEST_F(HelperNumbersTest, DigestVectors) {
  Check({
      {"Helper.getMD5Str('')", "d41d8cd98f00b204e9800998ecf8427e"},
      {"Helper.getMD5Str('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      {"Helper.getMD5Str('中文')", "a7bac2239fcdcb3a067903d8077c4a07"},  // UTF-8 bytes
      {"Helper.HmacSha1Sign('Hi There', string.rep('\\11', 20))", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
      {"Helper.HmacSha1Sign('what do ya want for nothing?', 'Jefe')", "7/zfauXrL6LSdBbV8YTfnCWafHk="},
      {"Helper.HmacSha1Sign(string.rep('\\221', 50), string.rep('\\170', 20))", "El1zQrmsEc2Ro5r0iqF7T2PxddM="},
      {"Helper.HmacSha1Sign('Test Using Larger Than Block-Size Key - Hash Key First', string.rep('\\170', 80))",
       "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
      {"Helper.HmacSha1Sign('', '')", "+9sdGxiqbAgyS31ktx+3Y3BpDh0="},
      {"#Helper.HmacSha1Sign(string.rep('x', 1000000), string.rep('k', 100000))", "28"},
  });
}

}  // namespace
}  // namespace lt::test
