// The state: Lua errors reaching the host, references and their lifetime, dotted lookup,
// the file loader behind require and DoFile, and engine objects held by scripts.
#include <algorithm>
#include <vector>

#include "engine/core/log.h"
#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// Adds nothing to BindTest but a suite name; the Lua state, Eval and ErrorOf used below come from
// that base.
class State : public BindTest {};

TEST_F(State, LuaErrorReachesHostWithMessageAndTraceback) {
  lua.DoString("function inner() error('boom') end\nfunction outer() inner() end", "@game.lua");
  try {
    lua.GetFunction("outer").Call();
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "game.lua:1: boom");
    EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.traceback().find("inner"), std::string::npos);
    EXPECT_NE(e.traceback().find("game.lua:2:"), std::string::npos);  // outer, called from C, has no name
  }
  // The error path must leave the Lua stack as it found it; leftovers would pile up with each
  // failed call from the host.
  EXPECT_EQ(lua_gettop(lua.L()), 0);
  try {
    // An error value need not be a string. A table without __tostring has no text, so the host
    // gets a fixed message naming its type.
    lua.DoString("error({code = 1})");
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "(error object is a table value)");
  }
  EXPECT_THROW(lua.DoString("this is not lua"), LuaError);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(State, DottedLookupAndMissingFunctionsAreLogged) {
  std::vector<std::string> lines;
  int id = Debug::AddListener([&](const std::string& m, const std::string&, LogType) { lines.push_back(m); });
  lua.DoString("EntityModule = { GetPlayerNumProp = function(k) return k * 10 end }");
  EXPECT_EQ(lua.GetFunction("EntityModule.GetPlayerNumProp").Call<int>(4), 40);
  // Three ways for a dotted path to fail: the last field is missing, the first table is missing,
  // and the path tries to go on through a function. Each gives an empty reference instead of
  // throwing.
  EXPECT_FALSE(lua.GetFunction("EntityModule.Missing"));
  EXPECT_FALSE(lua.GetFunction("NoModule.GetPlayerNumProp"));
  EXPECT_FALSE(lua.GetFunction("EntityModule.GetPlayerNumProp.deeper"));
  // A missing global function yields the default value of the return type, here 0.
  EXPECT_EQ(lua.CallGlobal<int>("Nope", 1), 0);
  Debug::RemoveListener(id);
  // One line for each of the four failed lookups and none for the one that succeeded.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("EntityModule.Missing"), std::string::npos);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(State, RefsKeepTheOldFunctionAndAreInertAfterClose) {
  lua.DoString("function f(a, b, c) return a .. b .. tostring(c) end");
  LuaRef f = lua.GetFunction("f");
  // Rebinds the global name only; f still refers to the first function.
  lua.DoString("function f() return 'new' end");
  EXPECT_EQ(f.Call<std::string>("x", 1, Vector3(0, 0, 0)).substr(0, 2), "x1");  // the old one
  LuaRef copy = f;
  LuaRef table = lua.GetGlobal("string");
  EXPECT_TRUE(table.isTable());
  EXPECT_TRUE(table.Get("format").isFunction());
  // The references f, copy and table all outlive the Lua state from here on, so they must notice
  // the close and not touch it.
  lua.Close();
  EXPECT_FALSE(f.valid());
  EXPECT_FALSE(copy);
  EXPECT_EQ(f.type(), LUA_TNONE);
  EXPECT_THROW(f.Call(), LuaError);
  // Looking up a global in a closed state gives an empty reference, while running code in it
  // throws.
  EXPECT_FALSE(lua.GetGlobal("f"));
  EXPECT_THROW(lua.DoString("x = 1"), LuaError);
  copy = f;  // copying and destroying released refs is harmless
}

TEST_F(State, RequireAndDoFileGoThroughTheLoader) {
  // Records each name the loader is asked for, so the test can count real loads.
  std::vector<std::string> asked;
  lua.SetFileLoader([&](const std::string& name) -> std::optional<LoadedChunk> {
    asked.push_back(name);
    if (name == "Logic/Util") return LoadedChunk{"return { answer = 42 }", ""};
    if (name == "Broken") return LoadedChunk{"return {", "@Broken.lua"};
    if (name == "Main") return LoadedChunk{"main_ran = require('Logic/Util').answer", ""};
    return std::nullopt;
  });
  lua.DoFile("Main");
  EXPECT_EQ(lua.GetGlobal("main_ran").As<int>(), 42);
  EXPECT_EQ(Eval<bool>("result = require('Logic/Util') == require('Logic/Util')"), true);  // loaded once
  // Three require calls, one in Main and two in the line above, reach the loader once because
  // require keeps the module's result.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "Logic/Util"), 1);
  EXPECT_NE(ErrorOf("require('Broken')").find("error loading module 'Broken'"), std::string::npos);
  EXPECT_NE(ErrorOf("require('Nowhere')").find("no file 'Nowhere' from the file loader"), std::string::npos);
  try {
    lua.DoFile("Nowhere");
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "cannot load file 'Nowhere'");
  }
  EXPECT_EQ(Eval<int>("result = bit.band(6, 3)"), 2);  // "bit" is open
}

TEST_F(State, DestroyedObjectsReadAsNullAndRefuseCalls) {
  Handle<Derived> d = MakeObject<Derived>();
  d->set_name("hero");
  lua.SetGlobal("obj", d);
  // Pushed once through the handle and once as a raw pointer; both must find the same userdata for
  // rawequal to hold.
  lua.SetGlobal("same", d.get());
  EXPECT_TRUE(Eval<bool>("result = obj == same and rawequal(obj, same)"));  // one userdata per object
  EXPECT_FALSE(Eval<bool>("result = IsNull(obj)"));
  EXPECT_EQ(Eval<std::string>("result = tostring(obj)"), "hero (Derived)");
  // The object is dead to scripts, but d still holds a reference, so its memory and ref_count stay
  // readable below.
  DestroyImmediate(d.get());
  EXPECT_TRUE(Eval<bool>("result = IsNull(obj) and IsNull(nil)"));
  EXPECT_FALSE(Eval<bool>("result = IsNull(Vector3.New(0, 0, 0))"));
  // The message names the class that declares the member, Base or Object, although the object is a
  // Derived.
  EXPECT_NE(ErrorOf("obj:Who()").find("Base:Who: object destroyed"), std::string::npos);
  EXPECT_NE(ErrorOf("local n = obj.name").find("Object.name: object destroyed"), std::string::npos);
  lua.SetGlobal("again", d);  // a destroyed object pushes as nil
  EXPECT_TRUE(Eval<bool>("result = again == nil"));
  // Both globals must be cleared before the collection, since either would keep the userdata and
  // its reference alive. The 1 left is d itself.
  lua.DoString("obj = nil; same = nil; collectgarbage()");
  EXPECT_EQ(d->ref_count(), 1);  // Lua released its references
}

}  // namespace
}  // namespace lt::bindtest
