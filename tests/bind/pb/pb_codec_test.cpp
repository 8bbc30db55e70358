// Encoding and decoding through the "pb" module, checked against libprotobuf's own bytes for
// the same messages: every field kind, presence rules of both syntaxes, repeated fields in both
// encodings, maps, oneofs, groups, nesting, and the 64-bit boundaries.
#include "engine/core/hex.h"
#include "tests/bind/pb/pb_fixture.h"

namespace lt::pbtest {
namespace {

std::string Hex(const std::string& s) { return HexEncode(s); }

// One message three ways: libprotobuf text format, the Lua table that encodes to the same
// bytes, and (when it differs) the table that decoding those bytes gives.
struct Vector {
  const char* type;
  const char* text;
  const char* lua;
  const char* decoded = nullptr;
};

const Vector kVectors[] = {
    {"test.Scalars",
     "i32: -1 i64: -5 u32: 4294967295 u64: 18446744073709551615 s32: -2 "
     "s64: -9223372036854775808 f32: 4294967295 f64: 7 sf32: -7 sf64: -8 fl: 1.5 db: -0.25 "
     "b: true str: \"h\\303\\251llo\" raw: \"a\\000b\\377\" color: NEG",
     "{i32=-1, i64=-5, u32=4294967295, u64='#18446744073709551615', s32=-2,"
     " s64='#-9223372036854775808', f32=4294967295, f64=7, sf32=-7, sf64=-8, fl=1.5, db=-0.25,"
     " b=true, str='h\\195\\169llo', raw='a\\0b\\255', color='NEG'}"},
    // proto2: a zero value present in the table is written.
    {"test.Scalars", "i32: 0 b: false str: \"\" color: RED", "{i32=0, b=false, str='', color='RED'}"},
    {"test.Scalars", "i32: 150", "{i32=150}"},
    {"test.Scalars", "", "{}"},
    {"test.Lists",
     "ints: 1 ints: -2 packed_ints: 3 packed_ints: 300 names: \"a\" names: \"\" "
     "items { i32: 1 } items { } zig: -1 zig: 1 zig: -9223372036854775808 floats: 0.5 floats: -2 "
     "colors: GREEN colors: BLUE flags: true flags: false",
     "{ints={1,-2}, packed_ints={3,300}, names={'a',''}, items={{i32=1},{}},"
     " zig={-1,1,'#-9223372036854775808'}, floats={0.5,-2}, colors={'GREEN','BLUE'}, flags={true,false}}"},
    // proto3: implicit zeros are not written; explicit presence and messages are.
    {"test3.Plain", "list: 1 list: 2 unpacked: 3 unpacked: 4 opt: 0 child { }",
     "{n=0, s='', b=false, d=0, mode='MODE_NONE', raw='', f=0, list={1,2}, unpacked={3,4}, opt=0, child={}}",
     "{list={1,2}, unpacked={3,4}, opt=0, child={}}"},
    {"test3.Plain", "n: -1 s: \"x\" b: true d: 2.5 mode: MODE_ON child { n: 3 } f: 0.25",
     "{n=-1, s='x', b=true, d=2.5, mode='MODE_ON', child={n=3}, f=0.25}"},
    {"test.Node", "value: 1 next { value: 2 next { value: 3 } } kids { value: 4 } kids { }",
     "{value=1, next={value=2, next={value=3}}, kids={{value=4},{}}}"},
    {"test.Choice", "id: 5 text: \"x\" counts { key: \"k\" value: 0 }", "{id=5, text='x', counts={k=0}}"},
    {"test.Choice", "thing { i32: 2 } by_id { key: -9007199254740993 value { str: \"s\" } }",
     "{thing={i32=2}, by_id={['#-9007199254740993']={str='s'}}}"},
    {"test.Choice", "colors { key: 7 value: BLUE }", "{colors={[7]='BLUE'}}"},
    {"test.Grouped", "a: 1 Part { x: 2 }", "{a=1, part={x=2}}"},
};

TEST_F(PbTest, EncodesAsLibprotobufAndDecodesItsBytes) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string(v.type) + " { " + v.text + " }");
    std::string ref = Reference(v.type, v.text);
    lua.SetGlobal("REF", ref);
    std::string code = std::string("local t = ") + v.lua + "\nlocal back = " + (v.decoded ? v.decoded : v.lua) +
                       "\nresult = pb.encode('" + v.type + "', t)\nsame(back, pb.decode('" + v.type +
                       "', REF))\nsame(back, pb.decode('." + v.type + "', result))";
    EXPECT_EQ(Hex(Bytes(code)), Hex(ref));
  }
}

TEST_F(PbTest, VarintShapesOnTheWire) {
  EXPECT_EQ(Hex(Bytes("result = pb.encode('test.Scalars', {i32 = -1})")), "08ffffffffffffffffff01");
  EXPECT_EQ(Hex(Bytes("result = pb.encode('test.Scalars', {s32 = -1, s64 = -1})")), "28013001");
  EXPECT_EQ(Hex(Bytes("result = pb.encode('test.Scalars', {color = -3})")), "8001fdffffffffffffffff01");
  EXPECT_EQ(Hex(Bytes("result = pb.encode('test.Scalars', {fl = -88.6})")), "5d3333b1c2");
  // Decoded floats are the double of the stored float.
  EXPECT_TRUE(
      Eval<bool>("local t = pb.decode('test.Scalars', pb.encode('test.Scalars', {fl = -88.6}))\n"
                 "result = t.fl ~= -88.6 and math.abs(t.fl + 88.6) < 1e-5"));
}

TEST_F(PbTest, SixtyFourBitBoundaries) {
  struct Case {
    const char* text;
    const char* lua;  // the decoded value; also accepted on encode
  };
  const Case cases[] = {
      {"i64: 9007199254740992", "9007199254740992"},
      {"i64: 9007199254740993", "'#9007199254740993'"},
      {"i64: -9007199254740992", "-9007199254740992"},
      {"i64: -9007199254740993", "'#-9007199254740993'"},
      {"i64: -9223372036854775808", "'#-9223372036854775808'"},
      {"i64: 9223372036854775807", "'#9223372036854775807'"},
      {"u64: 18446744073709551615", "'#18446744073709551615'"},
      {"u64: 9007199254740992", "9007199254740992"},
      {"u64: 9007199254740993", "'#9007199254740993'"},
      {"s64: -9223372036854775808", "'#-9223372036854775808'"},
      {"s64: 9223372036854775807", "'#9223372036854775807'"},
      {"f64: 18446744073709551615", "'#18446744073709551615'"},
      {"sf64: -9223372036854775808", "'#-9223372036854775808'"},
      {"sf64: -1", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string ref = Reference("test.Scalars", c.text);
    std::string field(c.text, std::string(c.text).find(':'));
    lua.SetGlobal("REF", ref);
    std::string code = "local v = " + std::string(c.lua) + "\nlocal got = pb.decode('test.Scalars', REF)." + field +
                       "\nsame(v, got)\nresult = pb.encode('test.Scalars', {" + field + " = v})";
    EXPECT_EQ(Hex(Bytes(code)), Hex(ref));
  }
  // A number and its "#" string write the same bytes; the string option turns every 64-bit
  // value into a string.
  EXPECT_TRUE(Eval<bool>(
      "result = pb.encode('test.Scalars', {i64 = 2^53}) == pb.encode('test.Scalars', {i64 = '#9007199254740992'})"));
  EXPECT_TRUE(
      Eval<bool>("pb.option('int64_as_string')\n"
                 "local t = pb.decode('test.Scalars', pb.encode('test.Scalars', {i64 = 5, u64 = 0, i32 = 5}))\n"
                 "pb.option('int64_as_number')\n"
                 "result = t.i64 == '#5' and t.u64 == '#0' and t.i32 == 5"));
}

TEST_F(PbTest, RepeatedFieldsAcceptBothEncodings) {
  // ints is declared unpacked, packed_ints packed; a reader takes either form for both, and
  // runs of one field split by another field keep appending.
  Run("local t = pb.decode('test.Lists', pb.fromhex('0a020102 1001 1002 0803 1203 030405'))\n"
      "same({ints = {1, 2, 3}, packed_ints = {1, 2, 3, 4, 5}}, t)");
  // A long packed list needs a two-byte length.
  Run("local t = {} for i = 1, 1000 do t[i] = i * 7 end\n"
      "local back = roundtrip('test.Lists', {packed_ints = t, ints = t})\n"
      "same({packed_ints = t, ints = t}, back)");
}

TEST_F(PbTest, LastValueWinsAndMessagesMerge) {
  std::string number = Reference("test.Choice", "number: 1");
  std::string text = Reference("test.Choice", "text: \"x\" ");
  lua.SetGlobal("REF", number + text);
  Run("same({text = 'x'}, pb.decode('test.Choice', REF))");
  EXPECT_EQ(ReferenceText("test.Choice", number + text), "text: \"x\" ");
  Run("local b = pb.encode('test.Node', {value = 1, next = {value = 2}})"
      " .. pb.encode('test.Node', {value = 5, next = {next = {value = 3}}})\n"
      "same({value = 5, next = {value = 2, next = {value = 3}}}, pb.decode('test.Node', b))");
}

TEST_F(PbTest, DecodeIntoAGivenTable) {
  Run("local t = {keep = true, i32 = 1}\n"
      "local r = pb.decode('test.Scalars', pb.encode('test.Scalars', {i32 = 9, str = 's'}), t)\n"
      "assert(r == t)\n"
      "same({keep = true, i32 = 9, str = 's'}, t)");
}

TEST_F(PbTest, UnknownFieldsAreSkipped) {
  // Field 99 in every wire type (a group with a nested group inside), and field 1 sent with a
  // wire type that does not match its declaration, around two known fields.
  std::string bytes = Reference("test.Scalars", "i32: 7 str: \"s\"");
  std::string unknown =
      "\x98\x06\x05"                                  // 99 varint
      "\x99\x06\x01\x02\x03\x04\x05\x06\x07\x08"      // 99 fixed64
      "\x9a\x06\x02hi"                                // 99 length-delimited
      "\x9b\x06\xa0\x06\x01\xa3\x06\xa4\x06\x9c\x06"  // 99 group { 100: 1, 100 group {} }
      "\x9d\x06\x01\x02\x03\x04"                      // 99 fixed32
      "\x0d\x01\x02\x03\x04";                         // 1 as fixed32
  lua.SetGlobal("REF", unknown + bytes + unknown);
  Run("same({i32 = 7, str = 's'}, pb.decode('test.Scalars', REF))");
  EXPECT_EQ(ReferenceText("test.Scalars", unknown + bytes + unknown).find("(refused)"), std::string::npos);
}

TEST_F(PbTest, EnumsAsNamesOrValues) {
  Run("local b = pb.encode('test.Scalars', {color = 'BLUE'})\n"
      "assert(b == pb.encode('test.Scalars', {color = 2}))\n"
      "same({color = 'BLUE'}, pb.decode('test.Scalars', b))\n"
      "pb.option('enum_as_value')\n"
      "same({color = 2}, pb.decode('test.Scalars', b))\n"
      "pb.option('enum_as_name')\n"
      // A number the enum does not name arrives as the number.
      "same({color = 9}, pb.decode('test.Scalars', pb.encode('test.Scalars', {color = 9})))");
}

TEST_F(PbTest, DefaultsOnlyWhenAsked) {
  Run("same({}, pb.decode('test.WithDefaults', ''))\n"
      "pb.option('use_default_values')\n"
      "local want = {n = 42, name = 'anon', color = 'BLUE', ratio = 0.5, on = true,"
      " big = '#9007199254740993', plain = 0}\n"
      "same(want, pb.decode('test.WithDefaults', ''))\n"
      "local nested = pb.decode('test.WithDefaults', pb.encode('test.WithDefaults', {sub = {}}))\n"
      "assert(nested.sub.i32 == 0 and nested.sub.str == '' and nested.sub.color == 'RED')\n"
      "assert(nested.list == nil)\n"
      "pb.option('no_default_values')\n"
      "same({}, pb.decode('test.WithDefaults', ''))");
}

}  // namespace
}  // namespace lt::pbtest
