// The script loader as the only way to script text: a name it does not have says where it was
// looked for, and `require` finds nothing outside its three sources (no working directory, no
// package.path or package.cpath, no native library).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/script/lua_manager.h"
#include "host/script/lua_mono_behavior.h"
#include "host/script/script_loader.h"
#include "script_fixture.h"

namespace lt::test {
namespace {

class ScriptLoaderTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    char tmpl[] = "/tmp/lanthorn-loader-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    outside_ = tmpl;
    ScriptLoader::Get().set_bundle_source(
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    Lua();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(outside_, ec);
    ScriptFixture::TearDown();
  }
  std::string Dev() const { return (dir_ / "dev").string(); }
  std::string Builtin() const { return (dir_ / "builtin").string(); }
  // The message of the error `code` raises ("" when it raises none).
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const LuaError& e) {
      return e.what();
    }
    return "";
  }
  std::filesystem::path outside_;  // a folder outside every loader source
};

TEST_F(ScriptLoaderTest, AMissingScriptListsThePlacesSearched) {
  try {
    LuaManager::Instance().RunLuaFile("Main");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot load file 'Main'"
              "\n\tno file '" +
                  Dev() +
                  "/Main'"
                  "\n\tno file '" +
                  Dev() +
                  "/Main.lua'"
                  "\n\tno file '" +
                  Builtin() +
                  "/Lua/Main.lua'"
                  "\n\tno entry 'Main' in bundle 'lua'");
  }
  // require lists the same places for a module, dotted names as folders.
  std::string e = ErrorOf("require('ui.gone')");
  EXPECT_NE(e.find("module 'ui.gone' not found:"
                   "\n\tno file '" +
                   Dev() +
                   "/ui.gone'"
                   "\n\tno file '" +
                   Dev() +
                   "/ui.gone.lua'"
                   "\n\tno file '" +
                   Dev() +
                   "/ui/gone.lua'"
                   "\n\tno file '" +
                   Builtin() +
                   "/Lua/ui.gone.lua'"
                   "\n\tno entry 'ui.gone' in bundle 'lua'"),
            std::string::npos)
      << e;
  // Nothing else was searched: no LuaJIT path or cpath entries.
  EXPECT_EQ(e.find("./ui/gone.lua"), std::string::npos) << e;
  EXPECT_EQ(e.find(".so'"), std::string::npos) << e;
  // A script behaviour's missing file is logged with the same list.
  Handle<GameObject> go = GameObject::Create("Holder");
  logs_.clear();
  go->AddComponent<LuaMonoBehavior>()->RunLuaFile("Gone");
  EXPECT_TRUE(LoggedContaining("cannot load file 'Gone'\n\tno file '" + Dev() + "/Gone'"));
  EXPECT_TRUE(LoggedContaining("\n\tno entry 'Gone' in bundle 'lua'"));
  go.reset();
  // A refused name says so rather than listing files it never looked at.
  EXPECT_NE(ErrorOf("require('../Main')").find("'../Main' is refused"), std::string::npos);
}

TEST_F(ScriptLoaderTest, RequireReachesNothingOutsideTheLoader) {
  Script("inside.lua", "return 'inside'");
  const std::string out = outside_.string();
  std::ofstream(outside_ / "outside.lua") << "escaped = true; return 'outside'";
  std::ofstream(outside_ / "native.so") << "not a library";
  std::ofstream(dir_ / "up.lua") << "escaped = true; return 'up'";

  // The working directory holds the module, and package.path / cpath point at it (and at the
  // dev folder, whose parent holds up.lua), as LuaJIT's defaults ("./?.lua", "./?.so") would.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(outside_);
  Run("package.path = '" + out + "/?.lua;./?.lua;" + Dev() + "/?.lua'; package.cpath = '" + out + "/?.so;./?.so'");
  struct Case {
    const char* what;
    std::string code;
  } cases[] = {
      {"the working directory", "require('outside')"},
      {"a parent folder", "require('../up')"},
      {"an absolute name", "require('" + out + "/outside')"},
      {"an absolute name with the extension", "require('" + out + "/outside.lua')"},
      {"a native module on package.cpath", "require('native')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string e = ErrorOf(c.code);
    EXPECT_NE(e.find("not found"), std::string::npos) << e;
    EXPECT_EQ(e.find("error loading module"), std::string::npos) << "nothing was opened: " << e;
  }
  // package.loadlib opens nothing either; it fails the way Lua's own does.
  EXPECT_TRUE(
      Eval<bool>("(function() local f, m, w = package.loadlib('" + out +
                 "/native.so', 'luaopen_native'); return f == nil and type(m) == 'string' and w == 'absent' end)()"));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(Eval<bool>("escaped == nil"));
  // The loader's own sources still serve modules, loaded once.
  EXPECT_EQ(Eval<std::string>("require('inside')"), "inside");
  EXPECT_TRUE(Eval<bool>("require('inside') == package.loaded.inside"));
  // package.preload still works: it reads nothing from disk.
  EXPECT_EQ(Eval<int>("(function() package.preload.pre = function() return 7 end; return require('pre') end)()"), 7);
}

}  // namespace
}  // namespace lt::test
