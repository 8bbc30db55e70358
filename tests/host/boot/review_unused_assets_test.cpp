// Unloading unused assets in a real run: the boot object's scene-loaded handler and
// Helper.ClearObjMemory reach the host's caches, which let go of what nothing else holds.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/unused_assets.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"
#include "host/boot/bootstrap.h"
#include "host/boot/register_boot.h"
#include "host/log/log_center.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/resources/ui_hot.h"
#include "host/script/register_script.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

// Works on real bundle files in the temporary folder, listed in the catalogue as packaged. logic_
// carries the Bootstrap whose scene-loaded handler is exercised, so it has to exist before a scene
// is loaded.
class UnusedAssetsRunTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    RegisterBootHost();
    RegisterResourcesHost();
    RegisterScriptHost();
    PlayerPrefs::Open((dir_ / "prefs.db").string());
    // This flag is process-wide, so it must be off before BootWithContent() starts the boot
    // object, and TearDown puts it back to true.
    HotResManager::UseHotBundle = false;
    // The counter starts as nil and "or 0" turns that into a number, so a value of 1 later means
    // exactly one call since the script ran.
    Script("Main.lua", "function OnLevelWasLoaded() level_seen = (level_seen or 0) + 1 end");
    Script("SceneManager.lua", "return {}");
  }
  void TearDown() override {
    // The UI cache and the boot object are let go before the base tear-down, so no object of this
    // test is carried into the next one through them.
    ClearUIHotCache();
    logic_.reset();
    HotResManager::Reset();
    ScriptFixture::TearDown();
    LogCenter::Release();
    PlayerPrefs::Close();
    HotResManager::UseHotBundle = true;
  }
  // Needs both halves: the file under the packaged folder and the catalogue entry of the same name
  // that points there. The bundle holds a single asset, for example Town.scene inside
  // scene_town.scene.
  void Packaged(const std::string& bundle, const std::string& asset, AssetKind kind, const std::string& bytes) {
    BundleWriter w;
    w.AddBytes(asset, kind, bytes);
    w.Write((dir_ / "packaged" / bundle).string());
    HotResManager::items[bundle].name = bundle;
    HotResManager::items[bundle].path = ePath_Packaged;
  }
  // Boots on the packaged path and lays out two atlases, a panel per atlas and a scene.
  void BootWithContent() {
    logic_ = GameObject::Create("GameLogic");
    logic_->AddComponent<Bootstrap>();
    Step();
    // Bundle names are lower case while asset names keep their capitals: "Common" gives bundle
    // atlas_common holding CommonAtlas. The cast matters because tolower is undefined for negative
    // char values.
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (const char* name : {"Common", "Other"})
      Packaged("atlas_" + lower(name), std::string(name) + "Atlas", AssetKind::Template,
               std::string(R"({"root": {"name": ")") + name +
                   R"(Atlas", "components": [{"type": "UIAtlas", "fields": {"sprites": "btn 0 0 10 10"}}]}})");
    // A panel names its atlas by path only, uiatlases/Common/CommonAtlas for the first one, and
    // its sprite "btn" is the one the atlas template above defines. The names on both sides must
    // stay in step or the sprite finds no atlas.
    for (const char* name : {"Common", "Other"})
      Packaged(
          "ui_" + lower(name), std::string(name) + "Panel", AssetKind::Template,
          std::string(R"({"root": {"name": ")") + name +
              R"(Panel", "components": [{"type": "UISprite"}, {"type": "UIHotSprite", "fields": {"atlasName": "uiatlases/)" +
              name + "/" + name + R"(Atlas", "saveSpriteName": "btn"}}]}})");
    Packaged("scene_town.scene", "Town.scene", AssetKind::Scene, R"({"roots": [{"name": "Square"}]})");
  }
  // Names of the root objects now in the world.
  bool RootNamed(const std::string& name) const {
    // An entry can be an empty handle, so it is tested before its name is read.
    for (const auto& r : world_->roots())
      if (r && r->name() == name) return true;
    return false;
  }
  Handle<GameObject> logic_;
};

TEST_F(UnusedAssetsRunTest, ASceneLoadReleasesTheAtlasOnlyTheCacheHoldsAndKeepsTheOneInUse) {
  BootWithContent();
  Handle<Template> panel = HotResManager::ReadUI(std::string("ui/Common/CommonPanel"));
  ASSERT_TRUE(panel);
  Handle<GameObject> kept = InstantiateOrThrow(*panel);
  // Carries this panel through the scene load, which makes its sprite a continuing user of
  // CommonAtlas. The other panel gets no such protection.
  world_->DontDestroyOnLoad(kept.get());
  Run(R"(dropped = HotResManager.ReadUI("ui/Other/OtherPanel"):Instantiate())");
  ASSERT_TRUE(RootNamed("CommonAtlas") && RootNamed("OtherAtlas")) << "both atlas templates were built";
  // The run counter keeps its value between tests, so only the difference from this reading means
  // anything.
  const uint64_t runs = UnloadUnusedAssetsRuns();
  // The global is cleared and collected before the load, since a script reference still alive
  // could count as a holder of the panel and so of its atlas.
  Run(R"(
    dropped = nil
    collectgarbage("collect")
    HotResManager.ReadScene("Town")
    loaded = HotResManager.LoadScene("Town")
  )");
  EXPECT_TRUE(Eval<bool>("loaded"));
  EXPECT_EQ(UnloadUnusedAssetsRuns(), runs + 1) << "the scene-loaded handler unloaded once";
  EXPECT_EQ(Eval<int>("level_seen"), 1);
  EXPECT_FALSE(RootNamed("OtherAtlas")) << "the atlas of the previous scene's panel was released";
  EXPECT_TRUE(RootNamed("CommonAtlas")) << "the atlas a surviving panel uses stays";
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->GetComponent<UISprite>()->atlas) << "the surviving panel's atlas is alive";

  // Once its last user goes, a script's ClearObjMemory releases it too; a later read builds it again.
  DestroyImmediate(kept.get());
  kept.reset();
  Run("Helper.ClearObjMemory()");
  EXPECT_FALSE(RootNamed("CommonAtlas"));
  // The panel template is still held by its handle, so no new ReadUI is needed; instantiating it
  // looks the atlas up by name again and rebuilds it.
  Handle<GameObject> again = InstantiateOrThrow(*panel);
  EXPECT_TRUE(RootNamed("CommonAtlas"));
  EXPECT_TRUE(again->GetComponent<UISprite>()->atlas);
}

}  // namespace
}  // namespace lt::test
