// Malformed wire bytes and wrong Lua values: each is a Lua error naming the operation, the
// type and the field where there is one, and never a crash or a large allocation.
#include "tests/bind/pb/pb_fixture.h"

namespace lt::pbtest {
namespace {

// Takes two digits at a time, so "0801" gives the bytes 08 and 01. A last unpaired digit is
// dropped, and std::stoi throws on a pair that does not start with a number. Write the input
// without spaces, which would shift the pairs.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Base-128 encoding, low seven bits first, with the high bit set on every byte but the last. 300
// gives ac 02: the low bits 2c with the high bit added, then 300 >> 7 = 2. Zero still gives one
// byte.
std::string Varint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    // The cast keeps the low eight bits, so the higher bits of v need no mask.
    out += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
  return out;
}

// `depth` Node messages, each the `next` of the one around it.
std::string NestedNodes(int depth) {
  // Built from the inside out, because each length prefix needs the finished size of what it
  // wraps. The tag 12 is field 2, length-delimited: depth 1 gives 12 00 and depth 2 gives 12 02 12
  // 00.
  std::string body;
  for (int i = 0; i < depth; ++i) body = "\x12" + Varint(body.size()) + body;
  return body;
}

// Wire type 3 opens a group and 4 closes it, so field 99 gives the tags 9b 06 and 9c 06. Groups
// carry no length, so all the openings can be written before all the closings. test.Scalars has no
// field 99, which puts the nesting on the path that skips unknown fields.
std::string NestedGroups(int depth) {
  std::string open = Varint(99 << 3 | 3), close = Varint(99 << 3 | 4);
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// The bytes are a std::string because they may hold zeros; message is the part of the error text
// that must appear.
struct Malformed {
  const char* type;
  std::string bytes;
  const char* message;
};

// Offsets count from zero and point at the item that failed: 08 is a whole tag whose value is
// missing, so byte 1, while 8a is an unfinished tag, so byte 0 and no field name. The lengths
// ffffffff0f and ffffffffffffffff7f decode to 2^32 - 1 and 2^63 - 1, and must be refused without
// wrapping around when compared with the input left. An error inside a submessage names the inner
// type, as test.Scalars.str does within test.Lists.
TEST_F(PbTest, MalformedBytesAreErrors) {
  const Malformed cases[] = {
      {"test.Scalars", FromHex("08"), "pb.decode: test.Scalars.i32: truncated or overlong varint at byte 1"},
      {"test.Scalars", FromHex("08ffffffffffffffffffff01"), "test.Scalars.i32: truncated or overlong varint"},
      {"test.Scalars", FromHex("8a"), "pb.decode: test.Scalars: truncated or overlong varint at byte 0"},
      {"test.Scalars", FromHex("7201"), "test.Scalars.str: length past end at byte 1"},
      {"test.Scalars", FromHex("72ffffffff0f"), "test.Scalars.str: length past end"},
      {"test.Scalars", FromHex("72ffffffffffffffff7f"), "test.Scalars.str: length past end"},
      {"test.Scalars", FromHex("0f"), "test.Scalars: bad wire type at byte 0"},
      {"test.Scalars", FromHex("0e00"), "test.Scalars: bad wire type"},
      {"test.Scalars", FromHex("3d0102"), "test.Scalars.f32: truncated fixed32"},
      {"test.Scalars", FromHex("410102"), "test.Scalars.f64: truncated fixed64"},
      {"test.Scalars", FromHex("0001"), "test.Scalars: field number 0"},
      {"test.Scalars", FromHex("0b0801"), "test.Scalars: missing end-group"},
      {"test.Scalars", FromHex("0c"), "test.Scalars: unexpected end-group"},
      {"test.Scalars", FromHex("9b06a406"), "test.Scalars: mismatched end-group"},
      {"test.Lists", FromHex("1201ff"), "test.Lists.packed_ints: truncated or overlong varint"},
      {"test.Lists", FromHex("220408017205"), "test.Scalars.str: length past end"},
      {"test.Choice", FromHex("2a03"), "test.Choice.counts: length past end"},
      {"test.Choice", FromHex("2a020a05"), "test.Choice.CountsEntry.key: length past end"},
      {"test.Grouped", FromHex("13"), "test.Grouped.Part: missing end-group"},
      {"test.Node", NestedNodes(150), "test.Node: nesting too deep"},
      {"test.Scalars", NestedGroups(150), "test.Scalars: nesting too deep"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.message);
    // Passed as a global instead of being pasted into the chunk, so zero bytes and quotes need no
    // escaping.
    lua.SetGlobal("BYTES", c.bytes);
    std::string err = ErrorOf(std::string("pb.decode('") + c.type + "', BYTES)");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // libprotobuf refuses the same bytes.
    EXPECT_EQ(ReferenceText(c.type, c.bytes), "(refused)");
  }
  // Nesting just under the cap decodes.
  lua.SetGlobal("BYTES", NestedNodes(99));
  // The outermost message is a Node too, so 99 wrapped ones make 100 levels, and the loop follows
  // next 99 times before it meets nil.
  Run("local n, d = pb.decode('test.Node', BYTES), 0 while n.next do n, d = n.next, d + 1 end assert(d == 99)");
}

// The numeric cases sit right at the edges: 2^31 is one above the largest int32, and
// '#18446744073709551616' is one above the largest uint64. A string that starts with "#" but does
// not parse is malformed, while one like 'x12' is simply the wrong type. Tables that contain
// themselves must end at the depth cap instead of recursing forever.
TEST_F(PbTest, WrongValuesAreErrorsNamingTheField) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Element numbers are Lua's, from 1, so {1, 'x'} fails at element 2. Bad map keys and values are
  // reported under the entry message, as in CountsEntry.key.
  const Case cases[] = {
      {"pb.encode('test.Scalars', {i32 = 'x'})", "pb.encode: test.Scalars.i32: integer expected, got string"},
      {"pb.encode('test.Scalars', {i32 = 1.5})", "test.Scalars.i32: number has no integer representation"},
      {"pb.encode('test.Scalars', {i32 = 2^31})", "test.Scalars.i32: number out of range"},
      {"pb.encode('test.Scalars', {i32 = 0/0})", "test.Scalars.i32: number has no integer representation"},
      {"pb.encode('test.Scalars', {u32 = -1})", "test.Scalars.u32: number out of range"},
      {"pb.encode('test.Scalars', {u64 = '#-1'})", "test.Scalars.u64: number out of range"},
      {"pb.encode('test.Scalars', {u64 = 2^64})", "test.Scalars.u64: number out of range"},
      {"pb.encode('test.Scalars', {u64 = '#18446744073709551616'})", "test.Scalars.u64: number out of range"},
      {"pb.encode('test.Scalars', {i64 = '#9223372036854775808'})", "test.Scalars.i64: number out of range"},
      {"pb.encode('test.Scalars', {i64 = '#12a'})", "test.Scalars.i64: malformed integer string"},
      {"pb.encode('test.Scalars', {i64 = 'x12'})", "test.Scalars.i64: integer expected, got string"},
      {"pb.encode('test.Scalars', {fl = 'one'})", "test.Scalars.fl: number expected, got string"},
      {"pb.encode('test.Scalars', {fl = {}})", "test.Scalars.fl: number expected, got table"},
      {"pb.encode('test.Scalars', {i64 = '#'})", "test.Scalars.i64: malformed integer string"},
      {"pb.encode('test.Scalars', {b = 1})", "test.Scalars.b: boolean expected, got number"},
      {"pb.encode('test.Scalars', {str = 5})", "test.Scalars.str: string expected, got number"},
      {"pb.encode('test.Scalars', {color = 'PURPLE'})", "test.Scalars.color: unknown enum name 'PURPLE'"},
      {"pb.encode('test.Scalars', {color = true})", "test.Scalars.color: enum name or number expected, got boolean"},
      {"pb.encode('test.Lists', {ints = {1, 'x'}})", "test.Lists.ints: element 2: integer expected, got string"},
      {"pb.encode('test.Lists', {packed_ints = {1, {}}})",
       "test.Lists.packed_ints: element 2: integer expected, got table"},
      {"pb.encode('test.Lists', {items = {{}, 5}})", "test.Lists.items: element 2: table expected, got number"},
      {"pb.encode('test.Lists', {items = {{i32 = 'x'}}})", "test.Scalars.i32: integer expected, got string"},
      {"pb.encode('test.Lists', {ints = 5})", "test.Lists.ints: table expected, got number"},
      {"pb.encode('test.Node', {next = 5})", "test.Node.next: table expected, got number"},
      {"local n = {} n.next = n pb.encode('test.Node', n)", "test.Node: nesting too deep"},
      {"local n = {} n.kids = {n} pb.encode('test.Node', n)", "test.Node: nesting too deep"},
      {"pb.encode('test.Choice', {by_id = {[1] = 5}})", "test.Choice.ByIdEntry.value: table expected, got number"},
      {"pb.encode('test.Choice', {counts = {[1] = 5}})", "test.Choice.CountsEntry.key: string expected, got number"},
      {"pb.encode('test.Nope', {})", "pb.encode: unknown type 'test.Nope'"},
      {"pb.encode('test.Color', {})", "pb.encode: 'test.Color' is an enum, not a message"},
      {"pb.encode(5, {})", "pb.encode: type name expected, got number"},
      {"pb.encode('test.Scalars', 5)", "pb.encode: test.Scalars: table expected, got number"},
      {"pb.decode('test.Scalars', {})", "pb.decode: test.Scalars: string expected, got table"},
      {"pb.decode('Nope', '')", "pb.decode: unknown type 'Nope'"},
      {"pb.fromhex('0')", "pb.fromhex: odd number of hex digits"},
      {"pb.fromhex('zz')", "pb.fromhex: bad hex digit at 1"},
      {"pb.enum('test.Scalars', 1)", "pb.enum: unknown enum type 'test.Scalars'"},
  };
  // The cases share one Lua state, so each also runs after the errors of those before it. Matching
  // by substring lets an entry leave out the operation prefix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string err = ErrorOf(c.code);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Strings that Lua itself converts to numbers are numbers.
  EXPECT_TRUE(
      Eval<bool>("result = pb.encode('test.Scalars', {i64 = '12', fl = '1.5', u32 = '0'})"
                 " == pb.encode('test.Scalars', {i64 = 12, fl = 1.5, u32 = 0})"));
  // The module keeps working after errors.
  EXPECT_EQ(Eval<std::string>("result = pb.tohex(pb.encode('test.Scalars', {i32 = 1}))"), "0801");
}

}  // namespace
}  // namespace lt::pbtest
