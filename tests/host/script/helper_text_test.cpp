// Helper's text operations as scripts call them: list parsing, the parameter and prize forms,
// text by UTF-16 code unit and the 0-prefix encoding, with the boundaries that matter (empty
// text, separators at the ends, 32-bit limits, surrogate pairs, invalid UTF-8).
#include "tests/host/script/helper_fixture.h"

namespace lt::test {
namespace {

using HelperTextTest = HelperFixture;

// Rows ending in true expect an error whose message contains the given text; the others compare
// the result. Pieces are split at ';' and numbered from 1, and an empty piece is an error: '3;4;'
// fails at piece 3 and the empty string at piece 1. Spaces around a number and a leading '+' are
// accepted, a space inside it is not.
TEST_F(HelperTextTest, NumberLists) {
  // The float rows mark the edges of 32-bit floats: 1e-50 underflows to 0 and is accepted, while
  // 1e39 exceeds the largest value, about 3.4e38, and is refused. The unsigned parser takes '-0'
  // as 0 but refuses '-1'.
  Check({
      {"Helper.String2Ints('3;-4;5')", "{1=3,2=-4,3=5}"},
      {"Helper.String2Ints(' 7 ;+8')", "{1=7,2=8}"},
      {"Helper.String2Ints('2147483647;-2147483648')", "{1=2147483647,2=-2147483648}"},
      {"Helper.String2Ints('3;4;')", "Helper.String2Ints: piece 3 \"\" is not a 32-bit integer", true},
      {"Helper.String2Ints('')", "piece 1", true},
      {"Helper.String2Ints('2147483648')", "\"2147483648\"", true},
      {"Helper.String2Ints('-2147483649')", "not a 32-bit integer", true},
      {"Helper.String2Ints('1.5')", "\"1.5\"", true},
      {"Helper.String2Ints('0x10')", "\"0x10\"", true},
      {"Helper.String2Ints('1 2')", "\"1 2\"", true},
      {"Helper.String2Ints('-')", "\"-\"", true},
      {"Helper.String2Ints(string.rep('9', 100000))", "...\"", true},  // long input, short message
      {"Helper.String2UInts('4294967295;0;-0')", "{1=4294967295,2=0,3=0}"},
      {"Helper.String2UInts('-1')", "not a 32-bit unsigned integer", true},
      {"Helper.String2UInts('4294967296')", "\"4294967296\"", true},
      {"Helper.String2Floats('1.5;-2;3e2;.5;2.')", "{1=1.5,2=-2,3=300,4=0.5,5=2}"},
      {"Helper.String2Floats('1e-50')", "{1=0}"},
      {"Helper.String2Floats('1e39')", "\"1e39\" is not a number", true},
      {"Helper.String2Floats('nan')", "\"nan\"", true},
      {"Helper.String2Floats('inf')", "\"inf\"", true},
      {"Helper.String2Floats('1;;2')", "piece 2", true},
      {"Helper.String2Floats('1e')", "\"1e\"", true},
      {"Helper.String2Floats()", "string expected", true},
  });
}

// The two call forms differ in strictness. With the string alone, bad input raises an error and
// pieces after the third are ignored; with a vector to fill, the call reports failure as false and
// wants exactly three pieces.
TEST_F(HelperTextTest, Vector3Forms) {
  // The vector passed in starts as (9, 9, 9), so a 9 in the output would reveal a component the
  // call left unwritten.
  Run(R"(
    function vec(s) local v = Helper.CSVString2Vector3(s) return v.x .. ',' .. v.y .. ',' .. v.z end
    function vecOut(s) local ok, v = Helper.CSVString2Vector3(s, Vector3.New(9, 9, 9)) return tostring(ok) .. ':' .. v.x .. ',' .. v.y .. ',' .. v.z end
  )");
  // In the filling form parsing stops at the first bad piece and the rest stay 0: '1;x;3' gives
  // 1,0,0 although the third piece is a valid number. '1;2;3;4' stores 1,2,3 and still returns
  // false.
  Check({
      {"vec('1;2;3')", "1,2,3"},
      {"vec('1;2;3;junk')", "1,2,3"},
      {"vec('1;2')", "has 2 pieces, 3 needed", true},
      {"vec('1;x;3')", "piece 2 \"x\"", true},
      {"vec('')", "has 1 pieces", true},
      {"vecOut('1;2;3')", "true:1,2,3"},
      {"vecOut('1;2')", "false:1,2,0"},
      {"vecOut('1;x;3')", "false:1,0,0"},
      {"vecOut('1;2;3;4')", "false:1,2,3"},
      {"vecOut('')", "false:0,0,0"},
  });
}

// Malformed pieces are skipped silently, but a repeated key or item id is an error, so no entry is
// overwritten unnoticed. Nil gives an empty table here, unlike in the number lists.
TEST_F(HelperTextTest, ParamsPrizesAndBundleNames) {
  // A parameter needs exactly one '=', so 'b' and 'c=2=3' drop out while an empty key or value is
  // kept. A prize needs exactly one 'x' between two 32-bit integers: of '-5x-3+1x2x3+x4+7x' just
  // -5=-3 remains.
  Check({
      {"Helper.StringToParam('a=1&b&c=2=3&d=4')", "{a=1,d=4}"},
      {"Helper.StringToParam('')", "{}"},
      {"Helper.StringToParam(nil)", "{}"},
      {"Helper.StringToParam('k=&=v')", "{=v,k=}"},
      {"Helper.StringToParam('a=1&a=2')", "Helper.StringToParam: key \"a\" occurs twice", true},
      {"Helper.StringToPrizes('1001x5+1002x3+junk')", "{1001=5,1002=3}"},
      {"Helper.StringToPrizes('-5x-3+1x2x3+x4+7x')", "{-5=-3}"},
      {"Helper.StringToPrizes(nil)", "{}"},
      {"Helper.StringToPrizes('1x1+1x2')", "item id 1 occurs twice", true},
      {"Helper.StringToPrizes('2147483648x1')", "{}"},
      {"Helper.GetBundleName('a/b/c.ab')", "c.ab"},
      {"Helper.GetBundleName('c.ab')", "c.ab"},
      {"Helper.GetBundleName('a/')", ""},
  });
}

// Indexes start at 0. Reading outside the string gives empty text, but editing there is an error.
// Insert accepts the index equal to the length, as an append; StringRemove, which cuts from the
// index to the end, refuses it. StringRemoveCount accepts it with count 0. The rows with
// 2147483647 guard the range check against overflow when index and count are added.
TEST_F(HelperTextTest, CodeUnits) {
  // "😀" is U+1F600, two UTF-16 code units; a half alone comes back as U+FFFD.
  Check({
      {"Helper.GetStringLength('中文字')", "3"},
      {"Helper.GetStringLength('')", "0"},
      {"Helper.GetStringLength('a😀b')", "4"},
      {"Helper.GetStringLength('\\255\\254a')", "3"},  // invalid bytes count one each
      {"Helper.GetStringLength('\\228\\184')", "1"},   // a truncated sequence is one unit
      {"Helper.GetStringChar('中文字', 1)", "文"},
      {"Helper.GetStringChar('中文字', 3)", ""},
      {"Helper.GetStringChar('中文字', -1)", ""},
      {"Helper.GetStringChar(nil, 0)", ""},
      {"Helper.GetStringChar('a😀b', 1)", "\xEF\xBF\xBD"},
      {"Helper.GetStringChar('a😀b', 3)", "b"},
      {"Helper.StringInsert('中字', '文', 1)", "中文字"},
      {"Helper.StringInsert('ab', 'x', 2)", "abx"},
      {"Helper.StringInsert('', '😀', 0)", "😀"},
      {"Helper.StringInsert('ab', 'x', 3)", "Helper.StringInsert: index 3 is outside the string (length 2)", true},
      {"Helper.StringInsert('ab', 'x', -1)", "index -1", true},
      {"Helper.StringInsert('ab', nil, 0)", "string expected", true},
      {"Helper.StringRemove('中文字', 1)", "中"},
      {"Helper.StringRemove('中文字', 0)", ""},
      {"Helper.StringRemove('abc', 3)", "index 3 is outside", true},
      {"Helper.StringRemove('', 0)", "index 0 is outside", true},
      {"Helper.StringRemove('a😀', 2)", "a\xEF\xBF\xBD"},
      {"Helper.StringRemoveCount('a😀b', 1, 2)", "ab"},
      {"Helper.StringRemoveCount('abc', 3, 0)", "abc"},
      {"Helper.StringRemoveCount('abc', 0, 3)", ""},
      {"Helper.StringRemoveCount('abc', 1, 5)", "count 5 from index 1", true},
      {"Helper.StringRemoveCount('abc', 0, -1)", "count -1", true},
      {"Helper.StringRemoveCount('abc', 2147483647, 2147483647)", "index 2147483647", true},
      {"Helper.StringRemoveCount('abc', 1, 2147483647)", "count 2147483647", true},
      {"Helper.StringRemoveCount('abc', 1, 2147483648)", "no integer representation", true},
  });
}

// Encoding puts one '0' before each whole character, so a surrogate pair gets a single prefix.
TEST_F(HelperTextTest, ZeroPrefixEncoding) {
  // Decoding reads pairs of marker and character. A marker other than '0' turns the whole result
  // into "0", even after a good pair, as in '0a1b'. The lone '1' shows that this outcome wins over
  // the odd-length error that '0a0' raises.
  Check({
      {"Helper.Encode('abc')", "0a0b0c"},
      {"Helper.Encode('')", ""},
      {"Helper.Encode('中😀')", "0中0😀"},
      {"Helper.Decode('0a0b0c')", "abc"},
      {"Helper.Decode('')", ""},
      {"Helper.Decode('1a0b')", "0"},
      {"Helper.Decode('0a1b')", "0"},
      {"Helper.Decode('0中0😀')", "中😀"},
      {"Helper.Decode('0a0')", "Helper.Decode: odd length 3: the last pair is incomplete", true},
      {"Helper.Decode('1')", "0"},
  });
  // The explicit length 3 keeps the zero byte in the expected string; built from the literal alone
  // it would end after 'x'.
  EXPECT_EQ(Eval<std::string>("Helper.Decode(Helper.Encode('x\\0y'))"), std::string("x\0y", 3));
}

}  // namespace
}  // namespace lt::test
