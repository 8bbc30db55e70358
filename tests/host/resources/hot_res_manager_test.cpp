/*
 * Drives the resource manager against real bundle files in temporary packaged and persistent
 * directories. Tests write bundles, add catalogue entries that say which directory to look in,
 * then ask the manager to open, read or name things, checking captured log lines where a failure
 * should be reported. A second fixture goes one step further and lets the script loader run Lua
 * code out of a bundle. The manager's state is static, so both fixtures reset it before and after
 * a test, and the catalogue has to be filled before Cache or GetBundle is called.
 */
#include "host/resources/hot_res_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/bundle/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

// A packaged and a persistent directory with real bundles, and a catalogue naming them.
class HotResManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = lt::test::MakeTempDir("lanthorn-res");
    fs::create_directories(root_ / "packaged");
    Paths::Configure((root_ / "packaged").string(), (root_ / "persistent").string(), root_.string());
    // The preference store lives under this test's own root, so pack bits written by one test do
    // not reach another.
    PlayerPrefs::Open((root_ / "persistent" / "prefs.db").string());
    HotResManager::Reset();
    // The listener captures this and keeps just the message text, so it must be removed before the
    // fixture is destroyed.
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType) { logs_.push_back(m); });
  }
  // Undoes SetUp with the listener first, so nothing logged during the reset is recorded. The
  // manager is reset and the preference store closed before the directory holding their files is
  // deleted.
  void TearDown() override {
    Debug::RemoveListener(listener_);
    HotResManager::Reset();
    PlayerPrefs::Close();
    fs::remove_all(root_);
  }
  // Writes a bundle holding a single text asset. It does not touch the catalogue, so a file and
  // its entry can be made to disagree on purpose.
  void Bundle(const fs::path& path, const std::string& asset, const std::string& text) {
    BundleWriter w;
    w.AddBytes(asset, AssetKind::Text, text);
    w.Write(path.string());
  }
  // Creates or overwrites the catalogue entry and returns a reference into the static catalogue,
  // so a caller can set further fields such as pack. No file needs to exist for it.
  HotResManager::Item& Item(const std::string& name, ePath path) {
    auto& item = HotResManager::items[name];
    item.name = name;
    item.path = path;
    return item;
  }
  // Matches a whole message exactly; a test that knows just part of the text has to search logs_
  // itself.
  bool Logged(const std::string& line) const { return std::find(logs_.begin(), logs_.end(), line) != logs_.end(); }

  fs::path root_;
  std::vector<std::string> logs_;
  int listener_ = 0;
};

TEST_F(HotResManagerTest, CacheOpensTheThreeBundlesFromWhereTheCatalogueSays) {
  Bundle(root_ / "packaged" / "pb", "Creature", "pb bytes");
  Bundle(root_ / "persistent" / "lua", "Main", "print('main')");
  Bundle(root_ / "packaged" / "res_packed", "assets/temp/res/x.txt", "res");
  // The catalogue and the callers keep using "res"; only the file name on disk changes, here to
  // packaged/res_packed. Without this mapping the lookup would be for a file that was not written.
  HotResManager::abcodes["res"] = "res_packed";  // stored under another name when packaged
  Item("pb", ePath_Packaged);
  Item("lua", ePath_PersistantDataPath);
  Item("res", ePath_Packaged);
  HotResManager::Cache();
  ASSERT_NE(HotResManager::Pb_(), nullptr);
  ASSERT_NE(HotResManager::Lua_(), nullptr);
  ASSERT_NE(HotResManager::Resource_(), nullptr);
  EXPECT_EQ(HotResManager::ReadPb("Creature"), "pb bytes");
  EXPECT_EQ(HotResManager::ReadLua("Main"), "print('main')");
  // An asset missing from an open bundle gives an empty result, not a failure of the bundle.
  EXPECT_FALSE(HotResManager::ReadLua("Missing"));
  EXPECT_TRUE(HotResManager::IsBundleLoaded(std::string("lua")));
}

// The catalogue's location is a first guess, and each direction of the fallback is covered, along
// with a bundle found in neither place.
TEST_F(HotResManagerTest, GetBundleTriesTheOtherLocationOnce) {
  Bundle(root_ / "persistent" / "ui_login", "LoginPanel", "a");
  Bundle(root_ / "packaged" / "ui_bag", "BagPanel", "b");
  Item("ui_login", ePath_Packaged);          // not there: falls back to the persistent copy
  Item("ui_bag", ePath_PersistantDataPath);  // not there: falls back to the packaged copy
  Item("ui_none", ePath_Packaged);           // nowhere
  EXPECT_NE(HotResManager::GetBundle("ui_login"), nullptr);
  EXPECT_NE(HotResManager::GetBundle("ui_bag"), nullptr);
  EXPECT_EQ(HotResManager::GetBundle("ui_none"), nullptr);
  EXPECT_FALSE(HotResManager::IsBundleLoaded(std::string("ui_none"))) << "the next read tries again";
  // Once open a bundle stays open even if its file goes.
  fs::remove(root_ / "persistent" / "ui_login");
  EXPECT_NE(HotResManager::GetBundle("ui_login"), nullptr);
}

// ePath_None marks an entry that is known but has no file yet, which is a different case from a
// name the catalogue lacks: the first answers false and logs, the second answers true although no
// bundle can be returned for it.
TEST_F(HotResManagerTest, ItemsNotAvailableYet) {
  Item("model_hero", ePath_None);
  EXPECT_EQ(HotResManager::GetBundle("model_hero"), nullptr);
  EXPECT_TRUE(Logged("cannot find ab model_hero"));
  EXPECT_FALSE(HotResManager::IsBundleDownloaded(std::string("model_hero")));
  // Names outside the catalogue answer true; none answers false.
  EXPECT_TRUE(HotResManager::IsBundleDownloaded(std::string("elsewhere")));
  EXPECT_TRUE(HotResManager::IsBundleLoaded(std::string("elsewhere")));
  EXPECT_FALSE(HotResManager::IsBundleDownloaded(std::nullopt));
  EXPECT_FALSE(HotResManager::IsBundleLoaded(std::nullopt));
  EXPECT_EQ(HotResManager::BundleFor("elsewhere"), nullptr);
}

// Pack n is bit n % 30 of the integer stored under key number n / 30. Pack 31 is therefore bit 1
// of key 1, and pack 60 is bit 0 of key 2. Packs 0 and 1 count as in use with nothing stored,
// while pack 2 needs its bit.
TEST_F(HotResManagerTest, PackBitsAcrossThirtyBitKeys) {
  EXPECT_TRUE(HotResManager::IsUsePack(0));
  EXPECT_TRUE(HotResManager::IsUsePack(1));
  PlayerPrefs::SetInt("HotResPackActivited1", 0b10);  // pack 31
  EXPECT_TRUE(HotResManager::IsUsePack(31));
  EXPECT_FALSE(HotResManager::IsUsePack(30));
  EXPECT_FALSE(HotResManager::IsUsePack(2));
  // The first answer is cached: later store changes by other means are not seen.
  PlayerPrefs::SetInt("HotResPackActivited0", 0b100);
  EXPECT_FALSE(HotResManager::IsUsePack(2));
  // Setting a pack merges its bit into the value now in the store. Bit 2, written directly above
  // and still unseen by IsUsePack(2), therefore survives next to bit 29.
  HotResManager::SetUsePack(29);
  HotResManager::SetUsePack(60);
  EXPECT_TRUE(HotResManager::IsUsePack(29));
  EXPECT_EQ(PlayerPrefs::GetInt("HotResPackActivited0"), (1 << 29) | 0b100);
  EXPECT_EQ(PlayerPrefs::GetInt("HotResPackActivited2"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("HotResPackActivited1"), 0b10) << "other keys untouched";
}

TEST_F(HotResManagerTest, NameQueries) {
  // Pack 0 is the answer for unknown and absent names, so the entry uses 3 to tell a real lookup
  // from that default.
  Item("ui_login", ePath_Packaged).pack = 3;
  EXPECT_EQ(HotResManager::GetBundlePackID(std::string("ui_login")), 3);
  EXPECT_EQ(HotResManager::GetBundlePackID(std::string("unknown")), 0);
  EXPECT_EQ(HotResManager::GetBundlePackID(std::nullopt), 0);
  EXPECT_EQ(HotResManager::GetModelABName(std::string("Models/Hero/Hero01")), "model_hero");
  EXPECT_EQ(HotResManager::GetSceneABName(std::string("Town")), "scene_town.scene");
  EXPECT_EQ(HotResManager::GetModelABName(std::nullopt), "");
  EXPECT_TRUE(Logged("HotResManager GetModelABName fileName == null"));
  HotResManager::urls = {"http://a/", "http://b/"};
  EXPECT_EQ(HotResManager::GetDownloadUrl(1), "http://b/");
  // With two addresses the valid indexes are 0 and 1; an index past either end gives an empty
  // string instead of reading outside the list.
  EXPECT_EQ(HotResManager::GetDownloadUrl(2), "");
  EXPECT_EQ(HotResManager::GetDownloadUrl(-1), "");
  EXPECT_EQ(HotResManager::DecodePackagedFileName("x"), "x");
}

// The file exists but cannot be parsed, so this takes the open-failure path and not the
// missing-file one. The check looks for the bundle name anywhere in a message, leaving the wording
// free to change.
TEST_F(HotResManagerTest, CorruptBundleIsNoneWithAnErrorLine) {
  std::ofstream(root_ / "packaged" / "ui_bad", std::ios::binary) << "not a bundle at all";
  Item("ui_bad", ePath_Packaged);
  EXPECT_EQ(HotResManager::GetBundle("ui_bad"), nullptr);
  EXPECT_TRUE(std::any_of(logs_.begin(), logs_.end(),
                          [](const std::string& l) { return l.find("ui_bad") != std::string::npos; }));
}

}  // namespace
}  // namespace lt

#include "host/resources/register_resources.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

// Uses the script fixture's directory and Lua state, with the resources host registered so that
// the script loader can read from the manager's Lua bundle.
class LuaBundleSourceTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    HotResManager::Reset();
    RegisterResourcesHost();
    ScriptLoader::Get().set_dev_folder("");
  }
  void TearDown() override {
    HotResManager::Reset();
    ScriptFixture::TearDown();
  }
};

TEST_F(LuaBundleSourceTest, MainFromTheLuaBundleWithoutDevelopmentFolders) {
  BundleWriter w;
  // Main requires Util, so the test also shows that a nested require is resolved from the same
  // bundle.
  w.AddBytes("Main", AssetKind::Text, "from_bundle = 'yes'; require('Util')");
  w.AddBytes("Util", AssetKind::Text, "util_loaded = true");
  std::filesystem::create_directories(dir_ / "packaged");
  w.Write((dir_ / "packaged" / "lua").string());
  HotResManager::items["lua"].path = ePath_Packaged;
  // Cache opens the Lua bundle, so it has to follow the catalogue entry and come before the first
  // script is run.
  HotResManager::Cache();
  Lua();
  LuaManager::Instance().RunLuaFile("Main");
  EXPECT_EQ(Eval<std::string>("from_bundle"), "yes");
  EXPECT_TRUE(Eval<bool>("util_loaded"));
  // The built-in folder still comes before the bundle.
  Script("Main.lua", "from_bundle = 'builtin'", "builtin");
  // Running the same name again looks the file up afresh, which is why the newly written built-in
  // copy replaces the bundle's value.
  LuaManager::Instance().RunLuaFile("Main");
  EXPECT_EQ(Eval<std::string>("from_bundle"), "builtin");
  // Scripts see the manager.
  EXPECT_TRUE(Eval<bool>("HotResManager.IsUsePack(1) and HotResManager.IsBundleLoaded('lua')"));
  EXPECT_EQ(Eval<int>("ePath.ePath_PersistantDataPath"), 2);
}

}  // namespace
}  // namespace lt::test
