// Class registration, overloads, inheritance and the error boundary, driven from scripts.
#include <fstream>
#include <sstream>

#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

std::optional<LoadedChunk> ReadScript(const std::string& name) {
  std::ifstream in(std::string(LANTHORN_SOURCE_DIR) + "/tests/bind/scripts/" + name + ".lua", std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return LoadedChunk{ss.str(), "@" + name + ".lua"};
}

class Classes : public BindTest {
 protected:
  Classes() {
    lua.SetFileLoader(ReadScript);
    bind::Namespace(lua.L(), "_G")
        .Static("MakeCounter", [this] { return &counter; })
        .Static("MakeDerived", [](const std::string& n) {
          Handle<Derived> d = MakeObject<Derived>();
          d->set_name(n);
          return d;
        })
        .Static("MakeBase", [](const std::string& n) {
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
  EXPECT_EQ(counter.value, 7);
  EXPECT_EQ(counter.label, "named");
  EXPECT_EQ(Counter::created, 3);
}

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
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << ErrorOf(c.code);
}

TEST_F(Classes, ExceptionCaughtByScriptPcallLeavesTheStateUsable) {
  EXPECT_EQ(Eval<std::string>("local ok, e = pcall(function() MakeCounter():Fail('x') end); result = e"),
            "test:1: Counter:Fail: x");
  EXPECT_EQ(Eval<int>("result = MakeCounter():Add(1)"), 1);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

}  // namespace
}  // namespace lt::bindtest
