// The loading screen over shapes and times that break naive code: it moves its whole hierarchy
// to the "Loading" layer when it wakes (a chain under it as deep as the scene graph allows must
// not overflow the stack, ASan build), and it keeps its picture schedule after a year of
// unscaled time.
#include "engine/core/screen.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/layers.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/boot/register_boot.h"
#include "host/boot/screen_fitting.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/helper.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

class ScreenFittingDeepTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterBootHost();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    PlayerPrefs::Open((dir_ / "persistent" / "prefs.db").string());
    HotResManager::Reset();
    Screen::SetResolution(1280, 720);
  }
  void TearDown() override {
    ScriptFixture::TearDown();
    HotResManager::Reset();
    PlayerPrefs::Close();
    Helper::mainLogicObj.reset();
  }
};

TEST_F(ScreenFittingDeepTest, TheLoadingLayerReachesTheEndOfAHundredThousandDeepChain) {
  constexpr int kDeep = 100000;
  Handle<GameObject> root = GameObject::Create("Loading");
  root->SetActive(false);
  GameObject* prev = root.get();
  Handle<GameObject> side = GameObject::Create("side");
  side->transform()->SetParent(root->transform(), false);
  for (int i = 0; i < kDeep; ++i) {
    Handle<GameObject> g = GameObject::Create("n");
    g->transform()->SetParent(prev->transform(), false);
    prev = g.get();
  }
  root->AddComponent<ScreenFitting>();
  root->SetActive(true);
  const int loading = LayerMask::NameToLayer("Loading");
  ASSERT_GE(loading, 0);
  int wrong = 0, seen = 0;
  for (GameObject* g : root->Subtree(true)) {
    ++seen;
    wrong += g->layer() != loading;
  }
  EXPECT_EQ(seen, kDeep + 2);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(prev->layer(), loading);
  EXPECT_EQ(side->layer(), loading);
  DestroyImmediate(root.get());
}

// After a year of running the unscaled clock is past where a float still counts seconds: the
// loading picture must still change every interval, measured on the double clock.
TEST_F(ScreenFittingDeepTest, PicturesChangeOnTimeAfterAYearOfRunning) {
  World::Current().time().unscaledTime = 3.2e7;  // about a year; a float's step here is 2 s
  Handle<GameObject> root = GameObject::Create("Loading");
  root->SetActive(false);
  auto* sf = root->AddComponent<ScreenFitting>();
  sf->hasFadeLogo = false;
  sf->loadingPicList = {"", ""};  // empty names: a change picks, then has nothing to load
  sf->loadingPicChangeInterval = 3;
  int picks = 0;
  sf->SetPicker([&picks](int) {
    ++picks;
    return 0;
  });
  root->SetActive(true);
  Step(300);  // 10 s of frames: changes after 3, 6 and 9 s
  EXPECT_TRUE(sf->m_isInited);
  EXPECT_EQ(picks, 3);
  DestroyImmediate(root.get());
}

}  // namespace
}  // namespace lt::test
