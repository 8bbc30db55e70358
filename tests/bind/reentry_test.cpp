// Scripts and the host calling each other without end: past a fixed depth the call into the
// host raises "host call depth exceeded" as a script error, and the count of nested host calls
// is given back on every way out (return, C++ exception, Lua error unwinding through it).
#include <string>

#include "bind/errors.h"
#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

class Reentry : public BindTest {
 protected:
  Reentry() {
    // Host.Call(f, ...) calls the script function back, as a host function that runs a script
    // handler does.
    bind::Namespace(lua.L(), "Host").Static("Call", [](const LuaRef& f) { f.Call(); }).Static("Fail", [] {
      throw std::runtime_error("refused");
    });
    lua.DoString(
        "function Deep(n) depth = n; if n < limit then Host.Call(function() Deep(n + 1) end) end end\n"
        "function Forever(n) depth = n; Host.Call(function() Forever(n + 1) end) end",
        "=setup");
  }
  // Runs Deep to level `limit` (limit - 1 nested host calls); true when it got there.
  bool ReachesDepth(int limit) {
    lua.DoString("limit = " + std::to_string(limit) + "; depth = 0; Deep(1)", "=test");
    return lua.GetGlobal("depth").As<int>() == limit;
  }
};

TEST_F(Reentry, EndlessReentryStopsAtTheLimitAsAScriptError) {
  std::string e = ErrorOf("Forever(1)");
  EXPECT_NE(e.find("Host.Call: host call depth exceeded"), std::string::npos) << e.substr(0, 300);
  // Every round inside the limit ran: the script at the deepest allowed level, then its call
  // into the host was refused.
  EXPECT_EQ(lua.GetGlobal("depth").As<int>(), bind::kMaxHostCallDepth + 1);
  EXPECT_EQ(bind::host_call_depth, 0);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
  // The state is usable, and a re-entry as deep as the limit allows still runs to its end.
  EXPECT_TRUE(ReachesDepth(bind::kMaxHostCallDepth + 1));
  // Caught by the script itself, the error leaves the count where it was.
  EXPECT_TRUE(
      Eval<bool>("local ok, m = pcall(Forever, 1); result = not ok and m:find('host call depth exceeded') ~= nil"));
  EXPECT_EQ(bind::host_call_depth, 0);
}

TEST_F(Reentry, EveryWayOutOfAHostCallGivesItsCountBack) {
  struct Case {
    const char* what;
    const char* code;  // runs 500 host calls that end this way, each caught by pcall
  } cases[] = {
      {"return", "for i = 1, 500 do pcall(Host.Call, function() end) end"},
      {"C++ exception", "for i = 1, 500 do pcall(Host.Fail) end"},
      {"bad argument", "for i = 1, 500 do pcall(Host.Call, 5) end"},
      {"script error inside the host call", "for i = 1, 500 do pcall(Host.Call, function() error('x') end) end"},
      {"Lua error unwinding through a raw host function",
       "local bad = setmetatable({}, {__tostring = function() error('no text') end})\n"
       "for i = 1, 500 do pcall(Debug.Log, bad) end"},
      {"depth error itself", "for i = 1, 3 do pcall(Forever, 1) end"},
  };
  bind::BindCore(lua.L());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lua.DoString(c.code, "=test");
    EXPECT_EQ(bind::host_call_depth, 0);
    EXPECT_TRUE(ReachesDepth(bind::kMaxHostCallDepth + 1));
  }
}

}  // namespace
}  // namespace lt::bindtest
