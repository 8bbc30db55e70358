/*
 * Drives a loading screen frame by frame, at 30 frames to the second, and checks what it shows,
 * hides and finally hands over to. Build() assembles the hierarchy while it is inactive, fills in
 * the component's fields and then activates it, so the wake-up work is done before the first
 * Step(). Most tests then step frames and read active flags, sizes, textures or log lines; the
 * last one uses the real start scene with its boot object instead. The screen size, the resource
 * catalogue and Helper::mainLogicObj outlive a test, so the fixture resets them around each one.
 */
#include "host/boot/screen_fitting.h"

#include "engine/bundle/bundle_writer.h"
#include "engine/core/screen.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/layers.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_events.h"
#include "engine/ui/widgets.h"
#include "host/boot/bootstrap.h"
#include "host/boot/register_boot.h"
#include "host/boot/start_scene.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/helper.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/test_media.h"

namespace lt::test {
namespace {

std::string Png(int w, int h) { return SolidPng(w, h); }

class ScreenFittingTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterBootHost();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    PlayerPrefs::Open((dir_ / "persistent" / "prefs.db").string());
    HotResManager::Reset();
    // Sizes are worked out from the screen, so each test begins at a known 1280x720; TearDown
    // repeats this because one test changes it.
    Screen::SetResolution(1280, 720);
  }
  void TearDown() override {
    root_.reset();
    logic_.reset();
    ScriptFixture::TearDown();
    HotResManager::Reset();
    PlayerPrefs::Close();
    Screen::SetResolution(1280, 720);
    // The screen stores its logic object here on waking, and the static handle would otherwise
    // carry over into the next test.
    Helper::mainLogicObj.reset();
  }
  // A loading screen with every part, built inactive and then activated.
  ScreenFitting* Build(bool fade) {
    root_ = GameObject::Create("Loading");
    // The root stays inactive until the fields are set. On an active object the component would
    // wake at AddComponent, with no logic object or parts to work on.
    root_->SetActive(false);
    logic_ = GameObject::Create("Logic");
    // Starts inactive because its activation is the sign that the loading screen has become ready.
    logic_->SetActive(false);
    auto* uiRoot = root_->AddComponent<UIRoot>();
    // Only the logo starts active. The others start hidden, so a test can tell that the screen
    // itself switched them on.
    auto child = [&](const char* n, bool active) {
      Handle<GameObject> g = GameObject::Create(n);
      g->transform()->SetParent(root_->transform(), false);
      g->SetActive(active);
      return g;
    };
    logo_ = child("Logo", true);
    logo_->AddComponent<UITexture>();
    pic_ = child("Picture", false);
    pic_->AddComponent<UITexture>();
    other_ = child("Other", false);
    box_ = child("Box", false);
    btn1_ = GameObject::Create("B1");
    btn1_->transform()->SetParent(box_->transform(), false);
    btn2_ = GameObject::Create("B2");
    btn2_->transform()->SetParent(box_->transform(), false);
    Handle<GameObject> text = GameObject::Create("Text");
    text->transform()->SetParent(box_->transform(), false);
    auto* sf = root_->AddComponent<ScreenFitting>();
    sf->uiRoot = uiRoot;
    sf->logicObj = logic_;
    sf->selfComps = {logo_, pic_, other_};
    sf->msgBoxObj = box_;
    sf->msgBoxText = text->AddComponent<UILabel>();
    sf->msgBoxBtn1 = btn1_;
    sf->msgBoxBtn2 = btn2_;
    sf->hasFadeLogo = fade;
    root_->SetActive(true);
    return sf;
  }
  // The bundle name follows the pattern the screen looks up: picture loading1 lives in
  // image_loading1.png. The file and the catalogue entry are both needed, and the texture inside
  // keeps the plain name.
  void PictureBundle(const std::string& name) {
    BundleWriter w;
    w.AddBytes(name, AssetKind::Texture, Png(2, 2));
    const std::string ab = "image_" + name + ".png";
    w.Write((dir_ / "packaged" / ab).string());
    HotResManager::items[ab].name = ab;
    HotResManager::items[ab].path = ePath_Packaged;
  }
  // Null until a picture has been loaded, so callers check it before reading a name.
  Object* Picture() { return pic_->GetComponent<UITexture>()->mainTexture.get(); }

  Handle<GameObject> root_, logic_, logo_, pic_, other_, box_, btn1_, btn2_;
};

TEST_F(ScreenFittingTest, ReadyOnTheFourthFrameWithoutTheLogo) {
  ScreenFitting* sf = Build(false);
  // No frame has run yet: the logic object and the layers are set during the activation inside
  // Build().
  EXPECT_EQ(Helper::mainLogicObj.get(), logic_.get());
  EXPECT_EQ(root_->layer(), LayerMask::NameToLayer("Loading"));
  EXPECT_EQ(other_->layer(), LayerMask::NameToLayer("Loading"));
  // Three frames are enough to swap the logo for the other parts, but the logic object must wait
  // for the fourth.
  Step(3);
  EXPECT_FALSE(logic_->activeSelf());
  EXPECT_FALSE(logo_->activeSelf());
  EXPECT_TRUE(other_->activeSelf());
  Step();
  EXPECT_TRUE(logic_->activeSelf());
  EXPECT_TRUE(sf->m_isInited);
}

TEST_F(ScreenFittingTest, TheLogoPhaseLastsFourAndAHalfSeconds) {
  ScreenFitting* sf = Build(true);
  Step(30 * 4);  // 4 s: nothing but the logo
  EXPECT_TRUE(logo_->activeSelf());
  EXPECT_FALSE(other_->activeSelf());
  Step(12);  // inside the fade: the alpha formula keeps the logo invisible
  EXPECT_TRUE(logo_->activeSelf());
  EXPECT_EQ(logo_->GetComponent<UIWidget>()->alpha(), 0.0f);
  EXPECT_FALSE(logic_->activeSelf());
  // At this point 132 frames, or 4.4 s, have passed. The missing 0.1 s is 3 frames and the ready
  // phase 4, about 7 in all, so the bounds 4 and 8 leave room for rounding. The limit of 30 ends
  // the loop if the logic object never wakes.
  int more = 0;
  while (!logic_->activeSelf() && more < 30) {
    Step();
    ++more;
  }
  // About 0.1 s of fade left, then four frames of the ready phase.
  EXPECT_GE(more, 4);
  EXPECT_LE(more, 8);
  EXPECT_TRUE(sf->m_isInited);
  EXPECT_FALSE(logo_->activeSelf());
}

TEST_F(ScreenFittingTest, RootHeightAndPictureSizeFollowTheScreen) {
  struct Case {
    int w, h, manualHeight, picW, picH;
  };
  // At 2400x1080 a root height of 720 makes the view 1600 wide, more than the 1280 picture, so the
  // picture grows to 900 high and its expected width is 1601. At 1024x768 the view is only 960
  // wide and 1280x720 already covers it. Portrait swaps the root height to 1280 and keeps the
  // picture size.
  for (const Case& c : {Case{1280, 720, 720, 1280, 720}, Case{720, 1280, 1280, 1280, 720},
                        Case{2400, 1080, 720, 1601, 900}, Case{1024, 768, 720, 1280, 720}}) {
    // Has to come before Build(), because the sizes are read straight after activation without a
    // frame in between.
    Screen::SetResolution(c.w, c.h);
    Build(false);
    EXPECT_EQ(root_->GetComponent<UIRoot>()->manualHeight, c.manualHeight) << c.w << "x" << c.h;
    EXPECT_EQ(pic_->GetComponent<UITexture>()->width(), c.picW) << c.w << "x" << c.h;
    EXPECT_EQ(pic_->GetComponent<UITexture>()->height(), c.picH) << c.w << "x" << c.h;
    // The next Build() overwrites root_, so the old screen is destroyed while there is still a
    // handle to it.
    lt::DestroyImmediate(root_.get());
  }
}

TEST_F(ScreenFittingTest, MessageBoxForms) {
  ScreenFitting* sf = Build(false);
  // Two buttons sit side by side at x 102 and -102; the single-button form further down centres
  // the first at x 0 and hides the second.
  sf->ShowMsgBox("网络错误", 2);
  EXPECT_TRUE(box_->activeSelf());
  EXPECT_EQ(sf->msgBoxText->text, "网络错误");
  EXPECT_EQ(btn1_->transform()->localPosition(), Vector3(102, -92, 0));
  EXPECT_EQ(btn2_->transform()->localPosition(), Vector3(-102, -92, 0));
  EXPECT_TRUE(btn2_->activeSelf());
  sf->ShowMsgBox("another", 1);  // already shown: nothing changes
  EXPECT_EQ(sf->msgBoxText->text, "网络错误");
  EXPECT_TRUE(btn2_->activeSelf());
  // A click both records the button's number and closes the box, which is what allows the next
  // ShowMsgBox to take effect.
  UICamera::Notify(btn2_.get(), "OnClick");
  EXPECT_EQ(sf->GetMsgBoxSel(), 2);
  EXPECT_FALSE(box_->activeSelf());

  sf->ShowMsgBox("retry?", 1);
  EXPECT_EQ(sf->GetMsgBoxSel(), 0) << "a new box resets the choice";
  EXPECT_EQ(btn1_->transform()->localPosition(), Vector3(0, -92, 0));
  EXPECT_FALSE(btn2_->activeSelf());
  UICamera::Notify(btn1_.get(), "OnClick");
  EXPECT_EQ(sf->GetMsgBoxSel(), 1);
  EXPECT_FALSE(box_->activeSelf());
}

TEST_F(ScreenFittingTest, LoadingPicturesRotate) {
  PictureBundle("loading1");
  PictureBundle("loading2");
  ScreenFitting* sf = Build(false);
  sf->loadingPicList = {"loading1", "loading2"};
  sf->loadingPicChangeInterval = 1;
  int next = 0;
  // Replaces the random choice with a fixed order: n is the list size, so two pictures give 0, 1,
  // 0, 1.
  sf->SetPicker([&](int n) { return next++ % n; });
  Step(4);
  ASSERT_TRUE(sf->m_isInited);
  std::vector<std::string> seen;
  // 120 frames are 4 s, so a 1 s interval leaves time for at least three changes. A name is stored
  // only when it differs from the last one, which turns the frames into a list of changes.
  for (int i = 0; i < 4 * 30; ++i) {
    Step();
    Object* p = Picture();
    if (p && (seen.empty() || seen.back() != p->name())) seen.push_back(p->name());
  }
  EXPECT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "loading1");
  EXPECT_EQ(seen[1], "loading2");
  EXPECT_TRUE(HotResManager::IsBundleLoaded(std::string("image_loading1.png"))) << "remembered in the catalogue";
}

TEST_F(ScreenFittingTest, ASinglePictureNeverChangesAndFailuresAreLogged) {
  PictureBundle("loading1");
  ScreenFitting* sf = Build(false);
  sf->loadingPicList = {"loading1"};
  sf->loadingPicChangeInterval = 0.1f;
  // About 36 frames remain after the ready phase, 1.2 s or many intervals of 0.1 s, yet a list of
  // one never triggers a load.
  Step(40);
  EXPECT_EQ(Picture(), nullptr);

  HotResManager::items["image_gone.png"].path = ePath_Packaged;  // listed but not on disk
  {
    BundleWriter w;  // a bundle without the texture
    w.AddBytes("other", AssetKind::Texture, Png(1, 1));
    w.Write((dir_ / "packaged" / "image_empty.png").string());
    HotResManager::items["image_empty.png"].path = ePath_Packaged;
  }
  // The named entries each fail at a different stage: "nowhere" is not in the catalogue, "gone" is
  // listed without a file, and "empty" opens but lacks the texture.
  sf->loadingPicList = {"nowhere", "gone", "empty", ""};
  int next = 0;
  sf->SetPicker([&](int n) { return next++ % n; });
  // One second at a 0.1 s interval gives the picker time to go through the whole list.
  Step(30);
  EXPECT_TRUE(Logged("version里找不到image_nowhere.png", LogType::Error));
  EXPECT_TRUE(Logged("找不到替换的loading图片 gone", LogType::Error));
  EXPECT_TRUE(Logged("找不到Texture2D资源 empty", LogType::Error));
}

TEST_F(ScreenFittingTest, TheStartSceneHandsOverThroughTheLoadingScreen) {
  Script("Main.lua", "updates = 0; function Main_Update() updates = updates + 1 end");
  Script("SceneManager.lua", "return {}");
  // Must be off before the scene is built, so that the boot object loads the scripts directly.
  HotResManager::UseHotBundle = false;
  StartScene s = BuildStartScene({});
  Step(3);
  EXPECT_FALSE(s.logic->activeSelf());
  EXPECT_EQ(LuaManager::Instance().LuaState_(), nullptr);
  // The fourth frame wakes the logic object, and the frames after it let the boot object create
  // the script state, load Main.lua and begin calling Main_Update.
  Step(3);
  ASSERT_TRUE(s.boot->loading_over);
  EXPECT_EQ(s.screen->textLabel->text, "非热更版本，直接加载资源") << "Tips reaches the status label";
  EXPECT_GT(Eval<int>("updates"), 0);
  // This fixture's TearDown does not touch the flag, so the test restores it, and it destroys the
  // start scene, which root_ and logic_ do not refer to.
  HotResManager::UseHotBundle = true;
  lt::DestroyImmediate(s.loadingScreen.get());
  lt::DestroyImmediate(s.logic.get());
}

}  // namespace
}  // namespace lt::test
