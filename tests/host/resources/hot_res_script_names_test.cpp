// The resource manager's statics and operations as scripts name them: the catalogue
// (`items_`), the unpack-name table, the pack cache, `Cache`, `GetBundle` and `url_ver`.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/bundle/bundle_writer.h"
#include "engine/io/paths.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

// Checks that Lua sees the resource manager's static tables as live state: values set in C++ are
// read by a script, and values assigned by a script are read back in C++. The fixture points the
// paths at a temporary directory, resets the static manager around each test, and registers both
// the resources and the boot bindings, since the script uses GameGlobal too.
class HotResScriptNamesTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    HotResManager::Reset();
    RegisterResourcesHost();
    RegisterBootHost();
  }
  void TearDown() override {
    HotResManager::Reset();
    ScriptFixture::TearDown();
  }
  void Packaged(const std::string& bundle, const std::string& asset) {
    BundleWriter w;
    w.AddBytes(asset, AssetKind::Text, "text of " + asset);
    w.Write((dir_ / "packaged" / bundle).string());
    HotResManager::Item& it = HotResManager::items[bundle];
    it.name = bundle;
    it.path = ePath_Packaged;
  }
};

TEST_F(HotResScriptNamesTest, ScriptsReadTheCatalogueAndOpenBundles) {
  Packaged("ui_login", "LoginPanel");
  // These are the bundles behind Pb_, Lua_ and Resource_, listed now so that Cache can open them
  // later in the script.
  for (const char* b : {"pb", "lua", "res"}) Packaged(b, std::string("in ") + b);
  // Distinct values in each field make a swapped binding visible in the joined string below.
  HotResManager::Item& login = HotResManager::items["ui_login"];
  login.pack = 3;
  login.ver = 7;
  login.md5 = "0123456789abcdef0123456789abcdef";
  login.zipType = 2;
  HotResManager::abcodes["packaged.name"] = "stored.name";
  HotResManager::usePackCache[5] = true;
  // The order matters: ab is read before and after GetBundle to catch the bundle being stored, and
  // Pb_ before and after Cache.
  Run(R"(
    local it = HotResManager.items_.ui_login
    item = {it.name, it.pack, it.ver, it.md5, it.zipType, it.path, it.downStatus, tostring(it.ab == nil)}
    count = 0
    for k in pairs(HotResManager.items_) do count = count + 1 end
    abcode = HotResManager.abcodes_["packaged.name"]
    pack5 = HotResManager.usePackCache[5]
    bundle = HotResManager.GetBundle("ui_login")
    has = bundle:Contains("LoginPanel")
    opened = HotResManager.items_.ui_login.ab ~= nil
    missing = HotResManager.GetBundle("no_such_bundle")
    noPbBefore = HotResManager.Pb_ == nil
    HotResManager.Cache()
    pbHas = HotResManager.Pb_:Contains("in pb")
    luaHas = HotResManager.Lua_:Contains("in lua")
    HotResManager.abcodes_ = {x = "y"}
    decoded = HotResManager.DecodePackagedFileName("x")
    url = HotResManager.url_ver
    global = GameGlobal.url_ver_
  )");
  // After the md5 come zipType 2, path 1 for the packaged location, downStatus 0, and true for the
  // bundle not yet opened.
  EXPECT_EQ(Eval<std::string>("table.concat(item, ' ')"), "ui_login 3 7 0123456789abcdef0123456789abcdef 2 1 0 true");
  // ui_login plus pb, lua and res.
  EXPECT_EQ(Eval<int>("count"), 4);
  EXPECT_EQ(Eval<std::string>("abcode"), "stored.name");
  EXPECT_TRUE(Eval<bool>("pack5"));
  EXPECT_TRUE(Eval<bool>("has"));
  EXPECT_TRUE(Eval<bool>("opened")) << "the catalogue entry keeps the bundle it opened";
  EXPECT_TRUE(Eval<bool>("missing == nil"));
  EXPECT_TRUE(LoggedContaining("cannot find ab no_such_bundle"));
  EXPECT_TRUE(Eval<bool>("noPbBefore"));
  EXPECT_TRUE(Eval<bool>("pbHas"));
  EXPECT_TRUE(Eval<bool>("luaHas"));
  EXPECT_EQ(Eval<std::string>("decoded"), "y");
  // The script assigned a table holding only "x", so the entry added from C++ must be gone rather
  // than merged.
  EXPECT_EQ(HotResManager::abcodes.count("packaged.name"), 0u) << "scripts replace the table itself";
  // The primary manifest address with a fresh "?t=" suffix, as GameGlobal gives it.
  const std::string url = Eval<std::string>("url"), global = Eval<std::string>("global");
  const std::string base = GameGlobal::versionEndpoint(0) + "?t=";
  // rfind with position 0 matches only at the start, making this a prefix test; the changing
  // suffix cannot be compared exactly.
  EXPECT_EQ(url.rfind(base, 0), 0u) << url;
  EXPECT_EQ(global.rfind(base, 0), 0u) << global;
  // Longer than the base means that something follows "?t=".
  EXPECT_GT(url.size(), base.size());
}

}  // namespace
}  // namespace lt::test
