// The call paths: instance reads as classes gain properties, exact self checks against
// lookalike values, overloads added after a name's first one, and host calls into Lua
// leaving the stack as they found it, also from inside a bound function.
#include <functional>

#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

struct Plain {
  int size = 3;
  int Twice() const { return size * 2; }
};
struct PlainChild : Plain {
  std::string Own() const { return "child"; }
};

class Dispatch : public BindTest {
 protected:
  Dispatch() {
    bind::Class<Plain>(lua.L(), "Plain").Method("Twice", &Plain::Twice);
    bind::Class<PlainChild, Plain>(lua.L(), "PlainChild").Method("Own", &PlainChild::Own);
    bind::Namespace(lua.L(), "_G")
        .Static("GetPlain", [this] { return &plain; })
        .Static("GetChild", [this] { return &child; })
        .Static("GetCounter", [this] { return &counter; })
        .Static("Apply", [](const std::function<int(int)>& f, int x) { return f(x) + f(x + 1); });
  }
  Plain plain;
  PlainChild child;
  Counter counter;
};

TEST_F(Dispatch, InstanceReadsStayRightAsClassesGainProperties) {
  const char* reads =
      "local p, c = GetPlain(), GetChild()\n"
      "assert(p:Twice() == 6 and c:Twice() == 6 and c:Own() == 'child')\n"
      "assert(p.size == SIZE and c.size == SIZE and p.missing == nil and c.missing == nil)\n"
      "assert(not pcall(function() p.missing = 1 end))\n";
  lua.DoString(std::string("SIZE = nil\n") + reads, "=test");
  // A base gaining its first property after a class was derived from it.
  bind::Class<Plain>(lua.L(), "Plain").Field("size", &Plain::size);
  lua.DoString(std::string("SIZE = 3\n") + reads, "=test");
  EXPECT_EQ(Eval<int>("local c = GetChild(); c.size = 5; result = c:Twice()"), 10);
  // A method wins over a property of the same name, at any level.
  bind::Class<PlainChild, Plain>(lua.L(), "PlainChild").Property("Twice", [](const PlainChild&) { return 0; });
  EXPECT_EQ(Eval<int>("result = GetChild():Twice()"), 10);
}

TEST_F(Dispatch, SelfChecksAreExactAgainstLookalikes) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      // A table given a class metatable is not an instance.
      {"local t = setmetatable({}, getmetatable(GetCounter())); t:Add(1)",
       "Counter:Add: self is not a Counter (got table)"},
      {"local t = setmetatable({}, getmetatable(GetCounter())); local x = t.double",
       "Counter.double: self is not a Counter (got table)"},
      {"GetCounter().Add(Vector3.New(), 1)", "Counter:Add: self is not a Counter (got Vector3)"},
      {"GetPlain().Twice(GetCounter())", "Plain:Twice: self is not a Plain (got Counter)"},
      {"getmetatable(GetCounter()).__index(5, 'double')", "Counter.double: self is not a Counter (got number)"},
      // A script's own userdata dressed in a copy of a class metatable (its key included) is
      // not an instance either, on the exact path and on the base-class path.
      {"local p = newproxy(true); local m = getmetatable(p)\n"
       "for k, v in pairs(getmetatable(GetCounter())) do m[k] = v end; p:Add(1)",
       "Counter:Add: self is not a Counter (got userdata)"},
      {"local p = newproxy(true); local m = getmetatable(p)\n"
       "for k, v in pairs(getmetatable(GetChild())) do m[k] = v end; GetPlain().Twice(p)",
       "Plain:Twice: self is not a Plain (got userdata)"},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << ErrorOf(c.code);
  // Values a script plants among the members are returned as they are, never run.
  EXPECT_TRUE(
      Eval<bool>("local c = GetCounter()\n"
                 "getmetatable(c)['.members'].planted = newproxy(true)\n"
                 "getmetatable(GetPlain())['.members'].planted = newproxy(true)\n"
                 "result = type(c.planted) == 'userdata' and type(GetPlain().planted) == 'userdata'"));
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(Dispatch, OverloadsAddedAfterTheFirstAreSelected) {
  bind::Namespace(lua.L(), "Later").Static("F", [](int) { return std::string("int"); });
  EXPECT_EQ(Eval<std::string>("result = Later.F(1)"), "int");
  // Taken while F had one overload: the function a script already holds selects too.
  lua.DoString("early_f, early_twice = Later.F, GetPlain().Twice", "=test");
  EXPECT_NE(ErrorOf("Later.F('s')").find("Later.F: bad argument #1 (number expected, got string)"), std::string::npos);
  bind::Namespace(lua.L(), "Later").Static("F", [](const std::string&) { return std::string("string"); });
  EXPECT_EQ(Eval<std::string>("result = Later.F(1) .. Later.F('s')"), "intstring");
  EXPECT_NE(ErrorOf("Later.F({})").find("Later.F: no overload takes (table)"), std::string::npos);
  EXPECT_EQ(Eval<std::string>("result = early_f(1) .. early_f('s')"), "intstring");
  // A second method overload on a class.
  bind::Class<Plain>(lua.L(), "Plain").Method("Twice", [](const Plain& p, int k) { return p.size * k; });
  EXPECT_EQ(Eval<int>("result = GetPlain():Twice() + GetPlain():Twice(10)"), 36);
  EXPECT_NE(ErrorOf("GetPlain().Twice(1)").find("Plain:Twice: self is not a Plain (got number)"), std::string::npos);
  EXPECT_EQ(Eval<int>("result = early_twice(GetPlain()) + early_twice(GetPlain(), 10)"), 36);
  EXPECT_NE(ErrorOf("early_twice(1)").find("Plain:Twice: self is not a Plain (got number)"), std::string::npos);
  // A raw function and typed methods cannot share a name: self would be passed two ways.
  EXPECT_THROW(bind::Class<Plain>(lua.L(), "Plain").RawMethod("Twice", [](lua_State*) { return 0; }), std::logic_error);
}

TEST_F(Dispatch, HostCallsLeaveTheStackAsTheyFoundIt) {
  lua_State* L = lua.L();
  lua.DoString(
      "function add(a, b) return a + b end\n"
      "function fail(msg) error(msg) end\n"
      "function give_table() return {} end\n"
      "function len(v) return v.magnitude end");
  lua_pushinteger(L, 42);  // something of the host's below
  EXPECT_EQ(lua.GetFunction("add").Call<int>(2, 3), 5);
  EXPECT_DOUBLE_EQ(lua.GetFunction("add").Call<double>(0.5, 0.25), 0.75);
  EXPECT_THROW(lua.GetFunction("fail").Call("boom"), LuaError);
  try {
    lua.GetFunction("give_table").Call<int>();
    ADD_FAILURE() << "no error";
  } catch (const LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("bad result"), std::string::npos) << e.what();
  }
  EXPECT_FLOAT_EQ(lua.GetFunction("len").Call<float>(Vector3(3, 4, 0)), 5.0f);
  EXPECT_THROW(lua.GetFunction("len").Call<float>(3), LuaError);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_tointeger(L, 1), 42);
  lua_settop(L, 0);
  // From inside a bound function, with its arguments on the stack.
  EXPECT_EQ(Eval<int>("result = Apply(function(v) return v * 2 end, 3)"), 14);
  EXPECT_NE(ErrorOf("Apply(function(v) error('inner') end, 1)").find("inner"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace lt::bindtest

namespace lt::bindtest {
namespace {
// Finalisers run while the state closes, newest object first: proxies made before the bound
// functions finalise after them, and calling a bound function (one with a single overload,
// one selecting among two) from there is a Lua error, which the closing state swallows,
// instead of a read of freed memory (the sanitizer build watches this run).
TEST(DispatchClose, BoundFunctionsCalledByLateFinalisersRaise) {
  LuaState lua;
  lua.DoString(
      "calls = 0\n"
      "for i = 1, 8 do\n"
      "  local p = newproxy(true)\n"
      "  getmetatable(p).__gc = function()\n"
      "    calls = calls + 1\n"
      "    if i % 2 == 0 then Late.One(1) else Late.Two('s') end\n"
      "  end\n"
      "  _G['proxy' .. i] = p\n"
      "end",
      "=test");
  bind::Namespace(lua.L(), "Late").Static("One", [](int x) { return x; });
  bind::Namespace(lua.L(), "Late").Static("Two", [](int x) { return x; });
  bind::Namespace(lua.L(), "Late").Static("Two", [](const std::string& s) { return s; });
  EXPECT_EQ(lua.GetFunction("Late.One").Call<int>(4), 4);
  lua.Close();
  SUCCEED();
}
}  // namespace
}  // namespace lt::bindtest
