/*
 * Checks how the host starts and closes the Lua runtime, loads script files into it and calls Lua
 * functions by name. The tests share one manager instance, so what a call does depends on whether
 * a runtime exists at that moment: without one, calls do nothing and numbers come back as 0.
 * Errors while running a file reach the caller as exceptions, whereas a missing function is logged
 * and gives a default value. Several tests also check that the Lua stack is empty afterwards,
 * since leftovers would pile up over repeated calls.
 */
#include "host/script/lua_manager.h"

#include "script_fixture.h"

namespace lt::test {
namespace {

using LuaManagerTest = ScriptFixture;

// This test must not touch the fixture's Lua helpers first, because they bring up a runtime.
// Destroy without one must be harmless and must not log a disposal.
TEST_F(LuaManagerTest, NoRuntimeMeansNoCallsAndZero) {
  LuaManager& m = LuaManager::Instance();
  ASSERT_EQ(m.LuaState_(), nullptr);
  EXPECT_EQ(m.GetHeroNumProp(1), 0);
  m.RunLuaFunction("Anything", 1, "x");
  EXPECT_EQ(m.InvokeLuaFunction<int>("Anything"), 0);
  m.OnSceneLoaded();
  m.Destroy();
  EXPECT_FALSE(Logged("lua state dispose", LogType::Log));
}

TEST_F(LuaManagerTest, CreateOpensPbAndBitAndEmptiesTheStack) {
  LuaManager& m = LuaManager::Instance();
  EXPECT_TRUE(m.Create());
  EXPECT_EQ(lua_gettop(m.LuaState_()->L()), 0);
  EXPECT_EQ(Eval<int>("bit.band(0xF0, 0x3C)"), 0x30);
  // The bit operations give signed 32-bit results: 1 shifted left by 31 is -2147483648, hence the
  // test for a negative value.
  EXPECT_EQ(Eval<int>("bit.lshift(1, 31) < 0 and 1 or 0"), 1);
  EXPECT_EQ(Eval<std::string>("pb.tohex('\\1\\255')"), "01ff") << "the pb module is open";
  EXPECT_TRUE(Eval<bool>("package.loaded.pb == pb"));
  m.Destroy();
  EXPECT_TRUE(Logged("lua state dispose", LogType::Log));
  EXPECT_EQ(m.LuaState_(), nullptr);
}

// The bundle offers the script in all three cases, so each result shows which source wins, not
// merely which one has the file.
TEST_F(LuaManagerTest, LoaderSourcesInOrder) {
  Lua();
  struct Case {
    const char* what;
    bool dev, builtin, bundle;
    const char* expect;
  };
  const Case cases[] = {
      {"dev first", true, true, true, "dev"},
      {"built-in before bundle", false, true, true, "builtin"},
      {"bundle last", false, false, true, "bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both directories are emptied each round, or the dev file of the first case would win in the
    // later ones too.
    std::filesystem::remove_all(dir_ / "dev");
    std::filesystem::remove_all(dir_ / "builtin");
    if (c.dev) Script("Which.lua", "which = 'dev'");
    if (c.builtin) Script("Which.lua", "which = 'builtin'", "builtin");
    ScriptLoader::Get().set_bundle_source([&](const std::string& name) -> std::optional<std::string> {
      if (c.bundle && name == "Which") return std::string("which = 'bundle'");
      return std::nullopt;
    });
    LuaManager::Instance().RunLuaFile("Which");
    EXPECT_EQ(Lua().GetGlobal("which").As<std::string>(), c.expect);
    EXPECT_TRUE(Logged("运行lua：Which", LogType::Log));
  }
}

// Dots in a module name become directory separators: 'ui.login' loads ui/login.lua.
TEST_F(LuaManagerTest, RequireGoesThroughTheLoaderWithDottedModules) {
  Lua();
  Script("ui/login.lua", "return { name = 'login' }");
  Script("Main.lua", "local l = require('ui.login'); loaded = l.name");
  LuaManager::Instance().RunLuaFile("Main");
  EXPECT_EQ(Lua().GetGlobal("loaded").As<std::string>(), "login");
}

// The file outside the script root really exists, so the failure comes from refusing the name and
// not from a missing file.
TEST_F(LuaManagerTest, UnsafeNamesAreNeverRead) {
  Lua();
  Script("../outside.lua", "escaped = true");
  for (const char* name : {"../outside", "/etc/passwd", "a\\b", "a/../../outside"})
    EXPECT_FALSE(ScriptLoader::Get().Load(name)) << name;
  EXPECT_THROW(LuaManager::Instance().RunLuaFile("../outside"), LuaError);
}

TEST_F(LuaManagerTest, MissingFileAndScriptErrorsReachTheCaller) {
  Lua();
  EXPECT_THROW(LuaManager::Instance().RunLuaFile("NoSuchFile"), LuaError);
  Script("Broken.lua", "local x = nil; x.y = 1");
  try {
    LuaManager::Instance().RunLuaFile("Broken");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("Broken"), std::string::npos) << e.what();
    EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos) << e.traceback();
  }
}

// Names are resolved step by step through nested tables. Arguments left out arrive as nil, which
// the recorded strings show.
TEST_F(LuaManagerTest, RunAndInvokeByDottedName) {
  Run(R"(
    calls = {}
    M = { Sub = {} }
    function M.Sub.Add(a, b, c) calls[#calls + 1] = tostring(a) .. tostring(b) .. tostring(c); return (a or 0) + (b or 0) end
    function Name(s) return "hi " .. s end
  )");
  LuaManager& m = LuaManager::Instance();
  m.RunLuaFunction("M.Sub.Add");
  m.RunLuaFunction("M.Sub.Add", 1);
  m.RunLuaFunction("M.Sub.Add", 1, 2);
  m.RunLuaFunction("M.Sub.Add", 1, 2, 3);
  EXPECT_EQ(Eval<std::string>("table.concat(calls, ',')"), "nilnilnil,1nilnil,12nil,123");
  EXPECT_EQ(m.InvokeLuaFunction<int>("M.Sub.Add", 40, 2), 42);
  EXPECT_EQ(m.InvokeLuaFunction<std::string>("Name", std::string("lua")), "hi lua");
  EXPECT_EQ(lua_gettop(Lua().L()), 0);

  logs_.clear();
  m.RunLuaFunction("M.Missing.Fn", 1);
  EXPECT_EQ(m.InvokeLuaFunction<int>("M.Sub.Nope"), 0);
  EXPECT_TRUE(LoggedContaining("M.Missing.Fn")) << "missing-function line";
  EXPECT_EQ(lua_gettop(Lua().L()), 0);
}

// The first call looks the function up and keeps a reference, so redefining it in the script has
// no effect: 4 still gives 40, not -1. After Destroy the result is 0, and the next runtime finds
// the new function, giving 4 + 1 = 5.
TEST_F(LuaManagerTest, CachedEntityFunctionsOutliveRedefinitionUntilReleased) {
  Run(R"(
    EntityModule = {}
    function EntityModule.GetPlayerNumProp(k) return k * 10 end
    function EntityModule.GetEntityProperty(uid, k) return #uid + k end
  )");
  LuaManager& m = LuaManager::Instance();
  EXPECT_EQ(m.GetHeroNumProp(4), 40);
  EXPECT_EQ(m.GetEntityProperty("abc", 2), 5);
  Run("function EntityModule.GetPlayerNumProp(k) return -1 end");
  EXPECT_EQ(m.GetHeroNumProp(4), 40) << "the cached function is still alive";

  // A new runtime releases the old references; the new definition is looked up.
  m.Destroy();
  EXPECT_EQ(m.GetHeroNumProp(4), 0);
  Run("EntityModule = { GetPlayerNumProp = function(k) return k + 1 end }");
  EXPECT_EQ(m.GetHeroNumProp(4), 5);
  EXPECT_EQ(m.GetEntityProperty("abc", 2), 0) << "missing function gives 0";
}

// The second call shows that the handler is not used up by the first scene.
TEST_F(LuaManagerTest, OnSceneLoadedCallsOnLevelWasLoaded) {
  Run("loaded = 0; function OnLevelWasLoaded() loaded = loaded + 1 end");
  LuaManager::Instance().OnSceneLoaded();
  LuaManager::Instance().OnSceneLoaded();
  EXPECT_EQ(Eval<int>("loaded"), 2);
}

}  // namespace
}  // namespace lt::test
