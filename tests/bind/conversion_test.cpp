// Values crossing the boundary in both directions: numbers with their limits, byte strings
// with NULs, tables, optional values, vectors, callbacks.
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// Sends C++ values into Lua and back and checks that they arrive unchanged, are converted by a
// fixed rule or are refused with a clear error. RoundTrip covers both directions at once through a
// Lua identity function. Other tests bind small host functions to look at arguments alone, or call
// Lua functions from C++ to look at results alone. The last test goes on to stored callbacks and
// closes the Lua state while one is still held.
class Conversion : public BindTest {
 protected:
  // Pushes v, passes it through a Lua identity function and reads it back.
  template <class T>
  T RoundTrip(const T& v) {
    lua.DoString("function id(x) return x end");
    // The argument is pushed by its C++ type and the result is read back as the same type, so a
    // fault in either direction shows as a difference.
    return lua.GetFunction("id").Call<T>(v);
  }
};

TEST_F(Conversion, IntegersRoundTripAtTheirLimits) {
  EXPECT_EQ(RoundTrip<int32_t>(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundTrip<int32_t>(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundTrip<uint32_t>(std::numeric_limits<uint32_t>::max()), std::numeric_limits<uint32_t>::max());
  // A double holds every integer exactly up to 2^53, so int64_t is tried there and not at its own
  // limit, which a Lua number stored as a double can't represent.
  EXPECT_EQ(RoundTrip<int64_t>(int64_t{1} << 53), int64_t{1} << 53);
  EXPECT_EQ(RoundTrip<uint8_t>(255), 255);
}

TEST_F(Conversion, OutOfRangeAndNonNumbersAreRefusedWithTheArgumentNamed) {
  // These functions just return their argument, so an error can only come from converting it. The
  // limits are tried one step outside: 2147483648 is one more than the int32_t maximum.
  bind::Namespace(lua.L(), "Take").Static("I32", [](int32_t v) { return v; }).Static("U8", [](uint8_t v) { return v; });
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"Take.I32(2147483648)", "Take.I32: bad argument #1 (number has no integer representation in range)"},
      {"Take.I32(-2147483649)", "in range"},
      {"Take.U8(-1)", "in range"},
      {"Take.U8(256)", "in range"},
      {"Take.I32(0/0)", "in range"},
      {"Take.I32('12')", "bad argument #1 (number expected, got string)"},
      {"Take.I32()", "number expected, got no value"},
      {"Take.I32(Vector3.New(1,2,3))", "number expected, got Vector3"},
  };
  for (const Case& c : cases)
    EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << " -> " << ErrorOf(c.code);
  // Rounding down would give -4 here, so this tells the two rules apart.
  EXPECT_EQ(Eval<int>("result = Take.I32(-3.7)"), -3);  // truncated toward zero
}

// Integer results of a host-to-script call follow the argument rules: truncated toward zero,
// in range or an error, never a string; nil is 0.
TEST_F(Conversion, IntegerResultsAreTruncatedAndRangeChecked) {
  // give compiles and runs the text it receives, so a row can name any Lua value, such as nil, 0/0
  // or {}, and have it come back as a call result.
  lua.DoString("function give(s) return loadstring('return ' .. s)() end");
  LuaRef give = lua.GetFunction("give");
  struct Case {
    const char* value;
    int64_t expect;  // ignored when error
    bool error;
  } cases[] = {
      {"3.7", 3, false},
      {"-3.7", -3, false},
      {"-0.5", 0, false},
      {"2147483647", 2147483647, false},
      {"-2147483648", -2147483648LL, false},
      {"nil", 0, false},
      {"2147483648", 0, true},
      {"-2147483649", 0, true},
      {"0/0", 0, true},
      {"1/0", 0, true},
      {"'12'", 0, true},
      {"{}", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.error) {
      // The Lua function itself succeeds; it is reading its result as int32_t that throws.
      EXPECT_THROW(give.Call<int32_t>(std::string(c.value)), LuaError);
    } else {
      EXPECT_EQ(give.Call<int32_t>(std::string(c.value)), c.expect);
    }
  }
  // The fraction is dropped before the range is checked: 255.9 becomes 255 and fits uint8_t, and
  // -0.9 becomes 0, while 256 and -1 stay out of range.
  EXPECT_EQ(give.Call<uint8_t>(std::string("255.9")), 255);
  EXPECT_EQ(give.Call<uint8_t>(std::string("-0.9")), 0);
  EXPECT_THROW(give.Call<uint8_t>(std::string("256")), LuaError);
  EXPECT_THROW(give.Call<uint8_t>(std::string("-1")), LuaError);
  EXPECT_EQ(give.Call<int64_t>(std::string("2^53")), int64_t{1} << 53);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(Conversion, StringsAreByteStringsWithEmbeddedNuls) {
  // The explicit length is needed because the literal would otherwise end at its first NUL. The
  // five bytes are a, NUL, b, 0xff and NUL.
  std::string bytes("a\0b\xff\0", 5);
  EXPECT_EQ(RoundTrip(bytes), bytes);
  lua.SetGlobal("s", bytes);
  EXPECT_EQ(Eval<int>("result = #s"), 5);
  EXPECT_EQ(Eval<std::string>("result = 12"), "12");  // numbers read as strings
  EXPECT_EQ(RoundTrip(std::string()), "");
}

TEST_F(Conversion, TablesConvertToVectorsAndMapsAndBack) {
  std::vector<int> v{3, 1, 2};
  EXPECT_EQ(RoundTrip(v), v);
  lua.SetGlobal("v", v);
  // With {3, 1, 2} this is 3 * 100 + 2 = 302. If the table started at 0, v[3] would be nil and the
  // arithmetic would fail.
  EXPECT_EQ(Eval<int>("result = v[1] * 100 + v[3]"), 302);  // arrays from 1
  // The empty vector under "b" checks that an empty table keeps its key and comes back as an empty
  // list.
  std::map<std::string, std::vector<std::string>> nested{{"a", {"x", "y"}}, {"b", {}}};
  EXPECT_EQ(RoundTrip(nested), nested);
  // The gap between keys 1 and 10 shows that a map keeps its own keys and isn't renumbered like an
  // array.
  std::map<int, double> keyed{{1, 0.5}, {10, -2}};
  EXPECT_EQ(RoundTrip(keyed), keyed);
  EXPECT_EQ(Eval<int>("result = Counter.Sum({1, 2, 3, 4})"), 10);
  // The error gives both positions: the table is argument #1 and the bad value is its element 2,
  // counted from 1 as in Lua.
  EXPECT_NE(ErrorOf("Counter.Sum({1, 'x'})").find("bad argument #1 (element [2]: number expected, got string)"),
            std::string::npos);
}

TEST_F(Conversion, NilAndOptionalAndBoolean) {
  // An empty optional crosses as nil and stays empty, whereas a plain int reads nil as 0.
  EXPECT_EQ(RoundTrip(std::optional<int>()), std::nullopt);
  EXPECT_EQ(RoundTrip(std::optional<int>(4)), 4);
  EXPECT_TRUE(RoundTrip(true));
  EXPECT_EQ(Eval<int>("result = nil"), 0);  // nil results read as the empty value
  EXPECT_EQ(Eval<std::string>("result = nil"), "");
}

TEST_F(Conversion, VectorsAreValueUserdata) {
  Vector3 v = RoundTrip(Vector3(1, 2, 3));
  EXPECT_EQ(v, Vector3(1, 2, 3));
  // Writing b.x also changes a, making it (9, 2, 3); adding up * 2, which is (0, 2, 0), gives (9,
  // 4, 3). With a copied value x would still be 1.
  EXPECT_EQ(Eval<Vector3>("local a = Vector3.New(1, 2, 3); local b = a; b.x = 9; result = a + Vector3.up * 2"),
            Vector3(9, 4, 3));  // assignment shares the userdata; arithmetic makes new values
  // These are two separate userdata, so the comparison has to go by components and not by
  // identity.
  EXPECT_TRUE(Eval<bool>("result = Vector3.New(1,2,3) == Vector3.New(1,2,3)"));
  EXPECT_FLOAT_EQ(Eval<float>("result = Vector3.New(3, 4, 0).magnitude"), 5.0f);
  EXPECT_EQ(Eval<std::string>("result = tostring(Vector3.New(1, 2, 3))"), "(1.00, 2.00, 3.00)");
  // Three arguments leave alpha out, and it becomes 1.
  EXPECT_EQ(Eval<Color>("result = Color.New(1, 0.5, 0)"), Color(1, 0.5f, 0, 1));
  EXPECT_EQ(Eval<Vector3>("result = 2 * Vector3.New(1, 0, 0)"), Vector3(2, 0, 0));
  Quaternion q = Eval<Quaternion>("result = Quaternion.Euler(0, 90, 0)");
  Vector3 f = q * Vector3::forward();
  // A quarter turn about y carries forward onto x. The tolerance allows for float rounding in the
  // rotation.
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NE(ErrorOf("Vector3.New(1, 2, 3).w = 1").find("Vector3.w: no such field or property"), std::string::npos);
  EXPECT_NE(ErrorOf("local c = Color.New(1,1,1); Vector3.Dot(c, c)").find("Vector3 expected, got Color"),
            std::string::npos);
}

TEST_F(Conversion, CallbacksFromLuaFunctionsAndHostFunctionsToLua) {
  // Keep writes to cb by reference, so it lives outside the binding. It also outlasts the Lua
  // state closed below while still holding a Lua function.
  std::function<int(int)> cb;
  bind::Namespace(lua.L(), "Host")
      .Static("Keep", [&cb](std::function<int(int)> f) { cb = std::move(f); })
      .Static("Twice", [] { return std::function<int(int)>([](int x) { return 2 * x; }); });
  lua.DoString("Host.Keep(function(x) return x + 1 end)");
  ASSERT_TRUE(cb);
  EXPECT_EQ(cb(41), 42);
  EXPECT_EQ(Eval<int>("result = Host.Twice()(21)"), 42);
  lua.DoString("Host.Keep(function(x) error('cb failed') end)");
  EXPECT_THROW(cb(1), LuaError);
  // Closing the state leaves cb non-empty but with nothing to call, so using it must raise
  // LuaError instead of reaching into a closed state.
  lua.Close();
  try {
    cb(1);
    // Without this the test would pass silently if the call returned normally.
    FAIL() << "no error after close";
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "Lua state released");
  }
}

}  // namespace
}  // namespace lt::bindtest
