// Loading descriptor sets and the introspection functions of the "pb" module.
#include "tests/bind/pb/pb_fixture.h"

namespace lt::pbtest {
namespace {

// Opening the module twice on one state must hand back the same table and keep what is loaded:
// test.Scalars is still known after the second OpenPb, so reopening neither replaces the global
// nor empties the type registry.
TEST_F(PbTest, OpenedOnceAsGlobalAndPackage) {
  Run("assert(require('pb') == pb)");
  bind::OpenPb(lua.L());
  Run("assert(require('pb') == pb and pb.type('test.Scalars'))");
}

// The clear comes first so that DESC_USER is loaded with its import really absent; the error has
// to name kinds.proto, the file it could not find. pb.types() returns an iterator, so pb.types()()
// takes its first step, and nil there means that no type at all was left behind by the failed
// loads.
TEST_F(PbTest, LoadFailuresChangeNothing) {
  Run("pb.clear()\n"
      "local ok, msg = pb.load('garbage')\n"
      "assert(ok == false and msg:find('pb.load: cannot parse the descriptor set', 1, true), msg)\n"
      // A file whose import was never loaded.
      "ok, msg = pb.load(DESC_USER)\n"
      "assert(ok == false and msg:find('kinds.proto', 1, true), msg)\n"
      "assert(pb.type('app.Holder') == nil and pb.types()() == nil)\n"
      "assert(pb.load(''))");
}

// DESC_USER is loaded once, after its import. Only DESC_BASE is loaded again, so the second round
// trip shows that app.Holder still encodes its inner message and its enum once the types under it
// were replaced.
TEST_F(PbTest, ImportsResolveAgainstEarlierLoads) {
  Run("pb.clear()\n"
      "assert(pb.load(DESC_BASE))\n"
      "assert(pb.load(DESC_USER))\n"
      "local t = {inner = {i32 = 3, color = 'GREEN'}, tint = 'BLUE'}\n"
      "same(t, roundtrip('app.Holder', t))\n"
      // Loading the imported file again replaces its types; the importer follows.
      "assert(pb.load(DESC_BASE))\n"
      "same(t, roundtrip('.app.Holder', t))");
}

// Lookups take a name with or without the leading dot, and results carry the dot. The names are
// gathered into a table, so the test relies on no iteration order. CountsEntry is the entry
// message that stands behind the map field counts, and it is listed like a declared message.
TEST_F(PbTest, TypeAndTypes) {
  Run("local n, b, k = pb.type('test.Scalars')\n"
      "assert(n == '.test.Scalars' and b == 'Scalars' and k == 'message')\n"
      "n, b, k = pb.type('.test.Color')\n"
      "assert(n == '.test.Color' and b == 'Color' and k == 'enum')\n"
      "assert(pb.type('test.Missing') == nil)\n"
      "local seen = {}\n"
      "for name, base, kind in pb.types() do seen[name] = kind end\n"
      "assert(seen['.test.Scalars'] == 'message' and seen['.test.Color'] == 'enum')\n"
      "assert(seen['.test.Choice.CountsEntry'] == 'message' and seen['.test3.Plain'] == 'message')\n"
      "assert(seen['.test3.Mode'] == 'enum')");
}

// The five results are name, number, type, default and label; a field without a declared default
// has nil in fourth place. The key may be a name or a number, so 4 finds items. pb.fields has to
// yield ascending numbers, 1 to 16 here.
TEST_F(PbTest, FieldAndFields) {
  Run("local function info(...) return {...} end\n"
      "same({'i64', 2, 'int64', nil, 'optional'}, info(pb.field('test.Scalars', 'i64')))\n"
      "same({'n', 1, 'int32', 42, 'optional'}, info(pb.field('test.WithDefaults', 'n')))\n"
      "same({'color', 3, '.test.Color', 'BLUE', 'optional'}, info(pb.field('test.WithDefaults', 'color')))\n"
      "same({'items', 4, '.test.Scalars', nil, 'repeated'}, info(pb.field('.test.Lists', 4)))\n"
      "same({'counts', 5, '.test.Choice.CountsEntry', nil, 'map'}, info(pb.field('test.Choice', 'counts')))\n"
      "assert(pb.field('test.Scalars', 'nope') == nil and pb.field('test.Scalars', 99) == nil)\n"
      "local numbers = {}\n"
      "for name, number in pb.fields('test.Scalars') do numbers[#numbers + 1] = number end\n"
      "assert(#numbers == 16)\n"
      "for i = 1, 16 do assert(numbers[i] == i) end\n"
      // An iterator outlives pb.clear() and simply ends.
      "local it = pb.fields('test.Scalars')\n"
      "it() pb.clear() assert(it() == nil)");
}

// The lookup runs both ways, by name to the number and by number to the name. An unknown key gives
// nil, not an error, and 1.5 matches nothing instead of being cut down to 1.
TEST_F(PbTest, EnumLookups) {
  Run("assert(pb.enum('test.Color', 'BLUE') == 2)\n"
      "assert(pb.enum('.test.Color', -3) == 'NEG')\n"
      "assert(pb.enum('test.Color', 9) == nil and pb.enum('test.Color', 'PINK') == nil)\n"
      "assert(pb.enum('test.Color', 1.5) == nil)");
}

// A declared default wins, otherwise the zero of the kind is given. 9007199254740993 is 2^53 + 1,
// which a double cannot hold, so it comes as a "#" string. Repeated and message fields such as
// list and child have no entry.
TEST_F(PbTest, DefaultsTable) {
  Run("same({n = 42, name = 'anon', color = 'BLUE', ratio = 0.5, on = true, big = '#9007199254740993', plain = 0},"
      " pb.defaults('test.WithDefaults'))\n"
      "same({n = 0, s = '', b = false, d = 0, mode = 'MODE_NONE', opt = 0, raw = '', f = 0}, "
      "pb.defaults('test3.Plain'))");
}

// Clearing one type removes it under both spellings, and a second clear reports false because
// nothing was there to remove.
TEST_F(PbTest, ClearOneOrAll) {
  Run("assert(pb.clear('test.Scalars') == true)\n"
      "assert(pb.type('test.Scalars') == nil and pb.type('.test.Scalars') == nil)\n"
      "assert(not pcall(pb.encode, 'test.Scalars', {}))\n"
      "assert(pb.clear('test.Scalars') == false)\n"
      // Types that refer to it keep working.
      "same({items = {{i32 = 1}}}, roundtrip('test.Lists', {items = {{i32 = 1}}}))\n"
      "pb.clear()\n"
      "assert(pb.types()() == nil and pb.type('test.Lists') == nil)\n"
      "assert(pb.load(DESC_ALL))\n"
      "same({i32 = 1}, roundtrip('test.Scalars', {i32 = 1}))");
}

// Each proxy is unreachable once arm() returns, so a collection step inside a later decode can
// finalize it. The check on runs keeps the test from passing without any finalizer having run.
TEST_F(PbTest, ClearInAFinalizerDuringADecode) {
  // The collector steps while decode makes tables and may run finalizers there; one that
  // unloads and reloads every type must not free the types that decode is still using.
  Run("local items = {} for i = 1, 50 do items[i] = {i32 = i, str = ('x'):rep(i)} end\n"
      "local bytes = pb.encode('test.Lists', {items = items})\n"
      "local runs = 0\n"
      "local function arm()\n"
      "  local p = newproxy(true)\n"
      "  getmetatable(p).__gc = function() runs = runs + 1 pb.clear() assert(pb.load(DESC_ALL)) end\n"
      "end\n"
      "for i = 1, 200 do arm() same({items = items}, pb.decode('test.Lists', bytes)) end\n"
      "assert(runs > 0, 'no finalizer ran')\n"
      "same({i32 = 1}, roundtrip('test.Scalars', {i32 = 1}))");
}

// An unknown option is reported as false, not raised. Names are chosen last, so the state ends in
// that mode.
TEST_F(PbTest, Options) {
  Run("assert(pb.option('enum_as_value') and pb.option('enum_as_name'))\n"
      "assert(pb.option('no_such_option') == false)");
}

// The doubled backslashes leave the escapes to Lua, so no zero byte cuts the C++ literal short.
// Input may be upper case and spaced; output is lower case without spaces.
TEST_F(PbTest, HexHelpers) {
  Run("assert(pb.tohex('\\0\\255a') == '00ff61')\n"
      "assert(pb.fromhex('00 FF 61') == '\\0\\255a')\n"
      "assert(pb.tohex('') == '' and pb.fromhex('') == '')");
}

// The second state has the module open but loads nothing, so finding test.Scalars there would mean
// that the types are shared between states.
TEST_F(PbTest, StatesAreIndependent) {
  LuaState other;
  bind::OpenPb(other.L());
  other.DoString("assert(pb.type('test.Scalars') == nil)");
  Run("assert(pb.type('test.Scalars'))");
}

}  // namespace
}  // namespace lt::pbtest
