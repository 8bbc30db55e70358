// The typed synchronous reads through the naming scheme, against real bundles of every kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_media.h"

#include "engine/assets/asset.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/scene/world.h"
#include "host/resources/hot_res_manager.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

// Writes small real bundles into a temporary packaged directory, lists them in HotResManager's
// static catalogue, and reads them back by game-style paths, first from C++ and then from Lua
// scripts. The order is fixed: configure the paths, write and list the bundles, call Cache where
// the res bundle is needed, then read. Since the catalogue and opened bundles are static, both
// fixtures reset the manager before and after each test. Later tests build on the same reads to
// check UI components that fill in their elements and scenes loaded by name.
std::string Png(int w, int h) { return test::SolidPng(w, h); }
std::string Wav(uint32_t rate, uint16_t channels, uint32_t frames) { return test::WavBytes(rate, channels, frames); }

// A packaged bundle holding one asset, listed in the catalogue.
void PackagedBundle(const fs::path& packaged, const std::string& bundle, const std::string& asset, AssetKind kind,
                    const std::string& bytes) {
  // A new writer per call means a bundle holds exactly one asset. The packaged directory must
  // already exist and be the one given to Paths::Configure, or the manager would look elsewhere
  // for the file.
  BundleWriter w;
  w.AddBytes(asset, kind, bytes);
  w.Write((packaged / bundle).string());
  // operator[] creates the catalogue entry on first use; the fields not set here keep their
  // defaults.
  HotResManager::items[bundle].name = bundle;
  HotResManager::items[bundle].path = ePath_Packaged;
}

class HotResReadsTest : public ::testing::Test {
 protected:
  // The packaged directory is created before any test writes to it. Reset then empties the static
  // catalogue, so bundles listed by an earlier test cannot satisfy a read here.
  void SetUp() override {
    root_ = lt::test::MakeTempDir("lanthorn-reads");
    fs::create_directories(root_ / "packaged");
    Paths::Configure((root_ / "packaged").string(), (root_ / "persistent").string(), root_.string());
    world_ = std::make_unique<World>();
    RegisterAssetTypes();
    HotResManager::Reset();
  }
  // The manager is emptied while the world still exists, and the directory goes last, once nothing
  // in the fixture needs its files.
  void TearDown() override {
    HotResManager::Reset();
    world_->Shutdown();
    world_.reset();
    fs::remove_all(root_);
  }
  void Packaged(const std::string& bundle, const std::string& asset, AssetKind kind, const std::string& bytes) {
    PackagedBundle(root_ / "packaged", bundle, asset, kind, bytes);
  }
  // A temporary directory made for each test; SetUp creates only its packaged subdirectory, while
  // persistent is merely named to Paths.
  fs::path root_;
  std::unique_ptr<World> world_;
};

// Pairs each bundle and asset name with the path that must reach it. For example
// "Image/Items/Sword.png" leads to asset sword.png in bundle image_items, and "Map01/Grass" to
// asset grass in tiles_map01, so folders and case in the request are mapped to lower-case bundle
// names.
TEST_F(HotResReadsTest, EveryKindThroughItsRead) {
  const std::string tpl = R"({"root": {"name": "LoginPanel", "children": [{"name": "Button"}]}})";
  Packaged("ui_login", "LoginPanel", AssetKind::Template, tpl);
  // Reached as "Models/Hero/Hero01": the stored asset name is lower case and carries a .tpl ending
  // that the caller leaves out.
  Packaged("model_hero", "hero01.tpl", AssetKind::Template, R"({"root": {"name": "Hero01"}})");
  Packaged("image_items", "sword.png", AssetKind::Texture, Png(4, 2));
  Packaged("tiles_map01", "grass", AssetKind::Texture, Png(8, 8));
  Packaged("sound_hit", "hit", AssetKind::Audio, Wav(22050, 1, 11025));
  // For effects the .tpl ending belongs to the bundle name as well as to the asset, unlike the
  // model above. The request is just "Fire".
  Packaged("fx_fire.tpl", "fire.tpl", AssetKind::Template, R"({"root": {"name": "Fire"}})");
  // Assets in res are stored under their full path. The request "font/3620font" supplies neither
  // the "assets/temp/res/" prefix nor the .txt ending.
  Packaged("res", "assets/temp/res/font/3620font.txt", AssetKind::Text, "glyphs");
  // Must follow the listing of res, because ReadResource depends on the cached res bundle;
  // NoneResults covers the read without it.
  HotResManager::Cache();

  Handle<Template> ui = HotResManager::ReadUI(std::string("2D/ui/Login/LoginPanel"));
  ASSERT_TRUE(ui);
  Handle<GameObject> panel = InstantiateOrThrow(*ui);
  EXPECT_EQ(panel->name(), "LoginPanel");
  // The leading "2D/" is optional: both spellings reach the same bundle and asset.
  EXPECT_TRUE(HotResManager::ReadUI(std::string("ui/Login/LoginPanel")));
  EXPECT_TRUE(HotResManager::ReadModel(std::string("Models/Hero/Hero01")));
  EXPECT_TRUE(HotResManager::ReadFx(std::string("Fire")));
  Handle<Texture2D> sword = HotResManager::ReadImage(std::string("Image/Items/Sword.png"));
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->width(), 4);
  EXPECT_EQ(HotResManager::ReadTile2D(std::string("Map01/Grass"))->height(), 8);
  Handle<AudioClip> hit = HotResManager::ReadSound(std::string("Hit"));
  ASSERT_TRUE(hit);
  // 11025 frames at 22050 per second last 0.5 seconds.
  EXPECT_FLOAT_EQ(hit->length(), 0.5f);
  Handle<TextAsset> font = HotResManager::ReadResource<TextAsset>(std::string("font/3620font"));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->text(), "glyphs");
}

// Each failure must come back as an empty handle rather than an exception, whether the path is
// null, the bundle unlisted, the asset absent or its bytes undecodable.
TEST_F(HotResReadsTest, NoneResults) {
  std::vector<std::string> logs;
  // The listener writes into the local vector by reference, so it has to be removed before this
  // function returns.
  int id = Debug::AddListener([&](const std::string& m, const std::string&, LogType) { logs.push_back(m); });
  Packaged("ui_login", "LoginPanel", AssetKind::Template, R"({"root": {"name": "LoginPanel"}})");
  // The bundle is listed and the asset is present, so the read gets as far as decoding and fails
  // only there.
  Packaged("image_bad", "bad.png", AssetKind::Texture, "not a png");
  EXPECT_FALSE(HotResManager::ReadUI(std::nullopt));
  EXPECT_FALSE(HotResManager::ReadSound(std::nullopt));
  EXPECT_FALSE(HotResManager::ReadUI(std::string("ui/Other/Panel"))) << "bundle outside the catalogue";
  EXPECT_FALSE(HotResManager::ReadUI(std::string("ui/Login/Missing"))) << "asset missing";
  EXPECT_FALSE(HotResManager::ReadImage(std::string("image/bad/bad.png"))) << "asset that does not decode";
  EXPECT_FALSE(HotResManager::ReadResource<TextAsset>(std::string("x"))) << "res not cached";
  EXPECT_FALSE(HotResManager::ReadResource<TextAsset>(std::nullopt));
  Debug::RemoveListener(id);
  // Looks for a substring, so the checks do not depend on the rest of a log line.
  auto has = [&](const std::string& s) {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has("HotResManager ReadUI fileName == null"));
  EXPECT_TRUE(has("HotResManager ReadSound fileName == null"));
  EXPECT_TRUE(has("HotResManager ReadResource fileName == null"));
  EXPECT_TRUE(has("bad.png")) << "the decoding error names the asset";
}

}  // namespace
}  // namespace lt

#include "host/resources/register_resources.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

// Repeats the setup on top of the script fixture, using that fixture's directory so that Run and
// Eval can reach the same bundles.
class ScriptReadsTest : public ScriptFixture {
 protected:
  // The base runs first because the paths are built from its dir_. RegisterResourcesHost must come
  // before any Run that names HotResManager.
  void SetUp() override {
    ScriptFixture::SetUp();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    HotResManager::Reset();
    RegisterResourcesHost();
  }
  // Undoes SetUp in reverse: the manager lets go of its bundles before the script fixture is taken
  // down.
  void TearDown() override {
    HotResManager::Reset();
    ScriptFixture::TearDown();
  }
  void Packaged(const std::string& bundle, const std::string& asset, AssetKind kind, const std::string& bytes) {
    PackagedBundle(dir_ / "packaged", bundle, asset, kind, bytes);
  }
};

TEST_F(ScriptReadsTest, ScriptsReadEveryKind) {
  Packaged("ui_login", "LoginPanel", AssetKind::Template,
           R"({"root": {"name": "LoginPanel", "children": [{"name": "Ok"}]}})");
  Packaged("image_items", "sword.png", AssetKind::Texture, Png(4, 2));
  // Length counts frames, not samples per channel: 22050 frames at 22050 per second give 1.0
  // second, even with two channels.
  Packaged("sound_hit", "hit", AssetKind::Audio, Wav(22050, 2, 22050));
  // The script asks for "cfg/main.lua"; the prefix and the .bytes ending are added during the
  // lookup.
  Packaged("res", "assets/temp/res/cfg/main.lua.bytes", AssetKind::Text, "return 1");
  HotResManager::Cache();
  // Results are assigned to Lua globals because Eval runs later, outside this chunk, and could not
  // see locals. The unknown kind "bogus" raises a script error, hence pcall, while a missing asset
  // or nil path simply gives nil. Assigning UI_ last checks that scripts can write this static as
  // well as read it.
  Run(R"(
    local tpl = HotResManager.ReadUI("ui/Login/LoginPanel")
    local panel = tpl:Instantiate()
    panelName = panel.name
    childName = panel.transform:GetChild(0).name
    local tex = HotResManager.ReadImage("Image/Items/Sword.png")
    texSize = tex.width .. "x" .. tex.height
    clipLength = HotResManager.ReadSound("Hit").length
    resText = HotResManager.ReadResource("cfg/main.lua").text
    missing = HotResManager.ReadUI("ui/Login/Nothing") == nil and HotResManager.ReadSound(nil) == nil
    local ok, err = pcall(HotResManager.ReadResource, "x", "bogus")
    badKind = err
    resHas = HotResManager.Resource_:Contains("assets/temp/res/cfg/main.lua.bytes")
    noPb = HotResManager.Pb_ == nil
    HotResManager.UI_ = HotResManager.Resource_
    uiSet = HotResManager.UI_ == HotResManager.Resource_
  )");
  EXPECT_EQ(Eval<std::string>("panelName"), "LoginPanel");
  EXPECT_EQ(Eval<std::string>("childName"), "Ok");
  EXPECT_EQ(Eval<std::string>("texSize"), "4x2");
  EXPECT_NEAR(Eval<double>("clipLength"), 1.0, 1e-6);
  EXPECT_EQ(Eval<std::string>("resText"), "return 1");
  EXPECT_TRUE(Eval<bool>("missing"));
  EXPECT_NE(Eval<std::string>("badKind").find("unknown resource kind"), std::string::npos);
  EXPECT_TRUE(Eval<bool>("resHas and noPb and uiSet"));
}

}  // namespace
}  // namespace lt::test

#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/resources/ui_hot.h"
#include "engine/scene/transform.h"

namespace lt::test {
namespace {

// Each child pairs a plain UI element with a UIHot component holding only a resource path. After
// instantiation, and one step for the audio, the element must hold the loaded resource.
TEST_F(ScriptReadsTest, UIHotComponentsFillTheirElementsOnce) {
  Packaged(
      "atlas_common", "CommonAtlas", AssetKind::Template,
      R"({"root": {"name": "CommonAtlas", "components": [{"type": "UIAtlas", "fields": {"sprites": "btn 0 0 10 10"}}]}})");
  Packaged("image_bg.png", "bg.png", AssetKind::Texture, Png(2, 2));  // "image_" + name + ".png"
  // At 8000 frames per second, 800 frames make a 0.1 second clip.
  Packaged("sound_click", "click", AssetKind::Audio, Wav(8000, 1, 800));
  Packaged("res", "assets/temp/res/font/main.tpl", AssetKind::Template,
           R"({"root": {"name": "MainFont", "components": [{"type": "UIFont", "fields": {"defaultSize": 22}}]}})");
  // The last child names a font that res does not hold, to check that the failure is logged while
  // its siblings are still filled.
  Packaged("ui_login", "LoginPanel", AssetKind::Template, R"({"root": {"name": "LoginPanel", "children": [
      {"name": "Sprite", "components": [{"type": "UISprite"}, {"type": "UIHotSprite", "fields": {"atlasName": "uiatlases/Common/CommonAtlas", "saveSpriteName": "btn"}}]},
      {"name": "Texture", "components": [{"type": "UITexture"}, {"type": "UIHotTexture", "fields": {"texture_name": "BG"}}]},
      {"name": "Label", "components": [{"type": "UILabel"}, {"type": "UIHotFont", "fields": {"fontPath": "font/main"}}]},
      {"name": "Sound", "components": [{"type": "UIPlaySound"}, {"type": "UIHotAudio", "fields": {"audioPath": "Click"}}]},
      {"name": "NoFont", "components": [{"type": "UILabel"}, {"type": "UIHotFont", "fields": {"fontPath": "font/none"}}]}
  ]}})");
  HotResManager::Cache();
  Handle<Template> tpl = HotResManager::ReadUI(std::string("ui/Login/LoginPanel"));
  ASSERT_TRUE(tpl);
  Handle<GameObject> a = InstantiateOrThrow(*tpl);
  // A second instance exists only to show that the atlas is loaded once and shared, by comparing
  // pointers below.
  Handle<GameObject> b = InstantiateOrThrow(*tpl);
  Step();  // UIHotAudio acts just before its first frame
  auto child = [](GameObject* root, const char* n) { return root->transform()->Find(n)->gameObject(); };
  auto* sprite = child(a.get(), "Sprite")->GetComponent<UISprite>();
  ASSERT_TRUE(sprite->atlas);
  EXPECT_EQ(sprite->spriteName, "btn");
  EXPECT_TRUE(sprite->isValid());
  EXPECT_EQ(child(b.get(), "Sprite")->GetComponent<UISprite>()->atlas.get(), sprite->atlas.get()) << "one atlas shared";
  ASSERT_TRUE(child(a.get(), "Texture")->GetComponent<UITexture>()->mainTexture);
  EXPECT_EQ(child(a.get(), "Texture")->GetComponent<UITexture>()->mainTexture->name(), "bg.png");
  auto* label = child(a.get(), "Label")->GetComponent<UILabel>();
  ASSERT_TRUE(label->bitmapFont);
  EXPECT_EQ(label->bitmapFont->defaultSize, 22);
  EXPECT_TRUE(child(a.get(), "Sound")->GetComponent<UIPlaySound>()->audioClip);
  EXPECT_TRUE(Logged("here font/none", LogType::Error));
  // The same font through Helper, for scripts.
  EXPECT_EQ(Eval<int>("Helper.LoadResourceFont('font/main').defaultSize"), 22);
  // The template keeps its full asset path as its name, not the short path that was asked for.
  EXPECT_EQ(Eval<std::string>("Helper.LoadResourceTemplate('font/main').name"), "assets/temp/res/font/main.tpl");
  EXPECT_TRUE(Eval<bool>("Helper.LoadResourceFont('font/none') == nil and Helper.LoadPb('x') == nil"));
  // The cache is shared between instances and belongs to no fixture, so the test clears it itself.
  ClearUIHotCache();
}

}  // namespace
}  // namespace lt::test

namespace lt::test {
namespace {

// ReadScene opens the bundle and LoadScene then searches only opened scene bundles, so the script
// has to call them in that order.
TEST_F(ScriptReadsTest, ScenesLoadByNameFromTheirOpenedBundle) {
  Packaged("scene_town.scene", "Town.scene", AssetKind::Scene,
           R"({"roots": [{"name": "Square", "children": [{"name": "Well"}]}, {"name": "Gate"}]})");
  Handle<GameObject> keeper = GameObject::Create("Keeper");
  // Marks one root to survive the load; the unmarked OldScene root shows what happens to the
  // others.
  world_->DontDestroyOnLoad(keeper.get());
  Handle<GameObject> old = GameObject::Create("OldScene");
  std::vector<std::string> seenAtLoad;
  // Looks for Square at the moment of the call, which records whether the new objects already
  // existed when listeners ran.
  int id = world_->AddSceneLoadedListener([&](const std::string& scene) {
    seenAtLoad.push_back(scene + ":" + (GameObject::Find("Square") ? "built" : "missing"));
  });
  Run(R"(
    HotResManager.ReadScene("Town")
    loaded = HotResManager.LoadScene("Town")
    notThere = HotResManager.LoadScene("Nowhere")
  )");
  world_->RemoveSceneLoadedListener(id);
  EXPECT_TRUE(Eval<bool>("loaded"));
  EXPECT_FALSE(Eval<bool>("notThere"));
  EXPECT_NE(GameObject::Find("Square/Well"), nullptr);
  EXPECT_NE(GameObject::Find("Gate"), nullptr);
  // A handle turns empty once its object is destroyed, so the test can ask it without touching the
  // dead object.
  EXPECT_FALSE(old) << "the previous scene's objects are gone";
  EXPECT_TRUE(keeper) << "objects marked to survive stay";
  // Exactly one notification: the failed load of "Nowhere" must not reach the listeners.
  ASSERT_EQ(seenAtLoad.size(), 1u);
  // Only the part from the colon on is compared, which leaves the form of the scene name open.
  EXPECT_EQ(seenAtLoad[0].substr(seenAtLoad[0].find(':')), ":built") << "listeners run once the scene exists";
  EXPECT_TRUE(Logged("LoadScene: no opened scene bundle holds the scene Nowhere", LogType::Error));
}

}  // namespace
}  // namespace lt::test
