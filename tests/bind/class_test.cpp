// Class registration, overloads, inheritance and the error boundary, driven from scripts.
#include <fstream>
#include <sstream>

#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// Runs Lua code against bound C++ classes and checks the values, the error texts and the C++
// objects left behind. ReadScript supplies script files to the Lua state, and the Classes fixture
// installs it together with global functions that hand out its counter and new objects. The tests
// then add further bindings where they need them, run short chunks and read the global result.
// Several also check that the Lua stack is empty afterwards, after failing calls too.
std::optional<LoadedChunk> ReadScript(const std::string& name) {
  std::ifstream in(std::string(LANTHORN_SOURCE_DIR) + "/tests/bind/scripts/" + name + ".lua", std::ios::binary);
  // A file that can't be opened becomes an empty optional, leaving it to the loader's caller to
  // report it.
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  // Lua takes a chunk name starting with "@" as a file name, so errors from the script are
  // reported against name.lua.
  return LoadedChunk{ss.str(), "@" + name + ".lua"};
}

class Classes : public BindTest {
 protected:
  Classes() {
    // Has to be set before DoFile("classes") runs, as that is how the name is turned into a
    // script.
    lua.SetFileLoader(ReadScript);
    // Registering into _G makes these plain globals, called as MakeCounter() with no prefix.
    // MakeCounter returns the address of the fixture's counter, so repeated calls reach the same
    // object.
    bind::Namespace(lua.L(), "_G")
        .Static("MakeCounter", [this] { return &counter; })
        .Static("MakeDerived",
                [](const std::string& n) {
                  // The name is set before the handle is returned because Who() builds its text
                  // from it, giving "base:" followed by the name.
                  Handle<Derived> d = MakeObject<Derived>();
                  d->set_name(n);
                  return d;
                })
        .Static("MakeBase",
                [](const std::string& n) {
                  Handle<Base> b = MakeObject<Base>();
                  b->set_name(n);
                  return b;
                })
        .Static("TakeBase", [](Base& b) { return b.Who(); })
        .Static("TakeDerived", [](Derived& d) { return d.Own(); });
  }
  Counter counter;
};

TEST_F(Classes, ScriptSeesMethodsFieldsPropertiesStaticsAndOverloads) {
  lua.DoFile("classes");
  EXPECT_EQ(lua.GetGlobal("result").As<std::string>(), "ok");
  // The fixture builds a new Counter with value 0 for each test, so the 7 is entirely the script's
  // doing. Counter::created is static and isn't reset by the fixture.
  EXPECT_EQ(counter.value, 7);
  EXPECT_EQ(counter.label, "named");
  EXPECT_EQ(Counter::created, 3);
}

// The "test:1:" prefix is the chunk name and line of the failing code. In MakeCounter().Add(1) the
// dot passes 1 as self, which is why the message reports a number there and points to ':'.
TEST_F(Classes, ErrorsNameTheOperation) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      // A C++ exception inside a bound method becomes a Lua error with its message.
      {"MakeCounter():Fail('disk full')", "test:1: Counter:Fail: disk full"},
      {"MakeCounter().Add(1)", "Counter:Add: self is not a Counter (got number); call methods with ':'"},
      {"Over.Pick({})", "Over.Pick: no overload takes (table)"},
      {"MakeCounter().double = 3", "Counter.double is read-only"},
      {"MakeCounter().nothing = 3", "Counter.nothing: no such field or property"},
      {"Time = nil; Vector3.New('a', 2, 3)", "Vector3.New: bad argument #1 (number expected, got string)"},
  };
  // ErrorOf after << runs only when the check fails, to show the message that came instead.
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << ErrorOf(c.code);
}

// A value with two setters for one property: a write selects among them by the value's kind.
struct Slot {
  // Records which setter ran and what it was given, so a read shows the choice made.
  std::string v = "none";
};

TEST_F(Classes, PropertyWritesReachTheirSetters) {
  // Registering "v" twice adds a second setter rather than replacing the first: 3 goes to the int
  // one and gives "int 3", a Vector3 goes to the other.
  bind::Class<Slot>(lua.L(), "Slot")
      .Property(
          "v", [](const Slot& s) { return s.v; }, [](Slot& s, int n) { s.v = "int " + std::to_string(n); })
      .Property(
          "v", [](const Slot& s) { return s.v; }, [](Slot& s, Vector3 p) { s.v = "vector " + std::to_string(p.x); });
  Slot slot;
  lua.SetGlobal("slot", &slot);
  lua.SetGlobal("c", &counter);
  Handle<Derived> d = MakeObject<Derived>();
  lua.SetGlobal("d", d);
  struct Case {
    const char* code;
    const char* expect;  // the global `result` after the code, or the error it raises
    bool error;
  } cases[] = {
      {"c.value = 41; c.value = c.value + 1; result = c.value", "42", false},
      {"c.label = 12; result = c.label", "12", false},          // a number where a string is expected
      {"d.base_field = 9; result = d.base_field", "9", false},  // a base's field through a derived
      {"slot.v = 3; result = slot.v", "int 3", false},
      {"slot.v = Vector3.New(2, 0, 0); result = slot.v", "vector 2.000000", false},
      {"c.value = 'x'", "Counter.value: bad argument #1 (number expected, got string)", true},
      {"c.value = nil", "Counter.value: bad argument #1 (number expected, got nil)", true},
      {"slot.v = {}", "Slot.v: no overload takes (table)", true},
      {"d.double = 1", "Derived.double: no such field or property", true},
      {"rawset(c, 'value', 1)", "bad argument #1 to 'rawset' (table expected, got userdata)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.error) {
      EXPECT_NE(ErrorOf(c.code).find(c.expect), std::string::npos) << ErrorOf(c.code);
    } else {
      // Appending tostring lets one string comparison serve numbers and strings alike.
      EXPECT_EQ(Eval<std::string>(std::string(c.code) + "; result = tostring(result)"), c.expect);
    }
    // Checked after every row, failing ones included, because a value left on the stack by an
    // error would pile up over later calls.
    EXPECT_EQ(lua_gettop(lua.L()), 0);
  }
  // The rows writing 'x' and nil come after the one that set 42, so this also shows that a refused
  // write leaves the field alone.
  EXPECT_EQ(counter.value, 42);
  EXPECT_EQ(d->base_field, 9);
  // The script's d still refers to the object after it is destroyed, so the write has to be caught
  // and turned into an error. The message names Base, the class that registered base_field,
  // although d is a Derived.
  DestroyImmediate(d.get());
  EXPECT_NE(ErrorOf("d.base_field = 1").find("Base.base_field: object destroyed"), std::string::npos)
      << ErrorOf("d.base_field = 1");
}

// Functions fixed at compile time behave as the stored ones: same conversions, same errors,
// overloads with the runtime forms under one name.
std::string Twice(const std::string& s) { return s + s; }
// Bound as the one-argument Pick beside a two-argument lambda, so the argument count decides:
// Pick(4) is 12 and Pick(4, 5) is 9.
int Triple(int n) { return 3 * n; }

// Add returns the running total, so on a new counter AddFixed(5) + AddFixed(2) is 5 + 7 = 12.
// Fixed.Pick({}) gets a plain argument error, unlike Over.Pick({}), because just one of its
// overloads takes a single argument.
TEST_F(Classes, CompileTimeBoundFunctionsBehaveAsStoredOnes) {
  bind::Class<Counter>(lua.L(), "Counter").Method<&Counter::Add>("AddFixed").Method<&Counter::Fail>("FailFixed");
  bind::Namespace(lua.L(), "Fixed").Static<&Twice>("Twice").Static<&Triple>("Pick").Static("Pick", [](int a, int b) {
    return a + b;
  });
  lua.SetGlobal("c", &counter);
  struct Case {
    const char* code;
    const char* expect;  // the value of `result`, or the error it raises
    bool error;
  } cases[] = {
      {"result = c:AddFixed(5) + c:AddFixed(2)", "12", false},
      {"result = Fixed.Twice('ab') .. Fixed.Twice(4)", "abab44", false},
      {"result = Fixed.Pick(4) .. ',' .. Fixed.Pick(4, 5)", "12,9", false},
      {"c:AddFixed('x')", "Counter:AddFixed: bad argument #1 (number expected, got string)", true},
      {"c.AddFixed(1)", "Counter:AddFixed: self is not a Counter (got number); call methods with ':'", true},
      // A bad self is reported before a bad argument, whichever is read first.
      {"c.AddFixed('x')", "Counter:AddFixed: self is not a Counter (got string); call methods with ':'", true},
      {"local f = c.AddFixed; f(Vector3.New(0, 0, 0), 'x')", "Counter:AddFixed: self is not a Counter (got Vector3)",
       true},
      {"c:AddFixed()", "Counter:AddFixed: bad argument #1 (number expected, got no value)", true},
      {"c:FailFixed('full')", "Counter:FailFixed: full", true},
      {"Fixed.Twice({})", "Fixed.Twice: bad argument #1 (string expected, got table)", true},
      {"Fixed.Pick({})", "Fixed.Pick: bad argument #1 (number expected, got table)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.error)
      EXPECT_NE(ErrorOf(c.code).find(c.expect), std::string::npos) << ErrorOf(c.code);
    else
      EXPECT_EQ(Eval<std::string>(std::string(c.code) + "; result = tostring(result)"), c.expect);
  }
}

TEST_F(Classes, ExceptionCaughtByScriptPcallLeavesTheStateUsable) {
  // The script catches the error itself and sees the same text, position included, that C++ would
  // get from an uncaught one.
  EXPECT_EQ(Eval<std::string>("local ok, e = pcall(function() MakeCounter():Fail('x') end); result = e"),
            "test:1: Counter:Fail: x");
  // The total is 1 because the failed call never touched value, and the state still runs code
  // normally after the exception.
  EXPECT_EQ(Eval<int>("result = MakeCounter():Add(1)"), 1);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

}  // namespace
}  // namespace lt::bindtest
