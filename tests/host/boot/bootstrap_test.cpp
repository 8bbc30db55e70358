/*
 * Boots a game object in a stepped world and checks how control passes to the Lua scripts. The
 * fixture writes a working "Main" and "SceneManager", a test may overwrite either, and Boot() then
 * adds the component; the hand-over happens in a later Step(), so scripts must be in place before
 * that step. Results are read back through Lua globals with Eval and through the captured log
 * lines. The hot-bundle switch, screen size, preferences and quit request are process-wide, so
 * whatever a test changes there has to be put back or cleared for the next one.
 */
#include "host/boot/bootstrap.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/assets/text_asset.h"
#include "engine/assets/unused_assets.h"
#include "engine/core/screen.h"
#include "engine/core/settings.h"
#include "engine/io/paths.h"
#include "engine/platform/device.h"
#include "engine/io/prefs.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/log/log_center.h"
#include "host/resources/hot_res_manager.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/test_files.h"

namespace lt::test {
namespace {

// The boot object on the packaged-content path, driven by a real script set.
class BootstrapTest : public ScriptFixture {
 protected:
  // The base fixture goes first because dir_ and Script() come from it. The host registration
  // precedes any Boot(), which adds the Bootstrap component.
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterBootHost();
    PlayerPrefs::Open((dir_ / "prefs.db").string());
    Screen::SetResolution(1280, 720);
    // False selects the packaged path, where a single step is enough for the hand-over. Tests of
    // the update path set it back to true before they call Boot().
    HotResManager::UseHotBundle = false;
    // The handlers leave their traces in globals for Eval to read. For example, a change to 1920
    // by 1080 appends "size 1920x1080" to log.
    Script("Main.lua", R"(
      updates = 0
      log = log or {}
      function Main_Update() updates = updates + 1 end
      function Main_OnScreenSizeChanged() log[#log + 1] = "size " .. Screen.width .. "x" .. Screen.height end
      function OnLevelWasLoaded() log[#log + 1] = "level" end
    )");
    // Awake stores the name of its game object, which it can reach only when the returned table
    // has been attached to one as a behaviour.
    Script("SceneManager.lua", R"(
      local T = {}
      function T.Awake(self) scene_awake = self.gameObject.name end
      return T
    )");
  }
  // The handle is dropped before the base fixture tears down. The switch and the resolution are
  // static and would otherwise leak into the next test.
  void TearDown() override {
    logic_.reset();
    ScriptFixture::TearDown();
    LogCenter::Release();
    PlayerPrefs::Close();
    HotResManager::UseHotBundle = true;
    Screen::SetResolution(1280, 720);
  }
  // The returned pointer belongs to the game object and dies with it. Tests that boot twice
  // destroy the first object themselves before calling this again.
  Bootstrap* Boot() {
    logic_ = GameObject::Create("GameLogic");
    return logic_->AddComponent<Bootstrap>();
  }
  Handle<GameObject> logic_;
};

TEST_F(BootstrapTest, PackagedPathHandsOverAtOnce) {
  Bootstrap* boot = Boot();
  EXPECT_FALSE(boot->loading_over);
  Step();
  ASSERT_TRUE(boot->loading_over);
  EXPECT_EQ(boot->tips(), "非热更版本，直接加载资源");
  const int start = IndexOf("开始运行游戏");
  const int main = IndexOf("运行lua：Main");
  // A line that was not logged must fail here, since the comparison below would still hold with a
  // negative start.
  ASSERT_GE(start, 0);
  EXPECT_GT(main, start);
  EXPECT_EQ(Eval<std::string>("scene_awake"), "GameLogic") << "SceneManager ran as a behaviour";
  EXPECT_NE(logic_->GetComponent("LuaMonoBehavior"), nullptr);
  EXPECT_NE(logic_->GetComponent("LuaFrameDriver"), nullptr);
  EXPECT_TRUE(logic_->dontDestroyOnLoad());
  EXPECT_EQ(Application::targetFrameRate(), 30);
  EXPECT_EQ(Screen::State().sleepTimeout, SleepTimeout::NeverSleep);
  EXPECT_TRUE(boot->luafunc_update.valid());
  EXPECT_FALSE(boot->luafunc_downloadFinish.valid()) << "Main defines no Main_OnDownloadFinish";
  // The count so far is taken as a baseline, so the check does not depend on whether the hand-over
  // step itself already ran an update.
  const int first = Eval<int>("updates");
  Step(3);
  EXPECT_EQ(Eval<int>("updates"), first + 3);
}

TEST_F(BootstrapTest, MainUpdateDefinedLaterIsNeverCalled) {
  // This "Main" has no Main_Update, so the lookup made at the hand-over finds nothing. The counter
  // would leave 0 if a later definition were picked up.
  Script("Main.lua", "late = 0");
  // Defined after the hand-over (the behaviour's Start runs on the next frame).
  Script("SceneManager.lua",
         "local T = {}; function T.Start() function Main_Update() late = late + 1 end end; return T");
  Bootstrap* boot = Boot();
  // One step for the hand-over, one for Start to define the function, and one more in which it
  // could have been called.
  Step(3);
  EXPECT_TRUE(boot->loading_over);
  EXPECT_FALSE(boot->luafunc_update.valid());
  EXPECT_EQ(Eval<int>("late"), 0);
}

TEST_F(BootstrapTest, ScreenSizeChangesReachScriptsOnlyWithARuntime) {
  // Without the packaged path there is no runtime: the change is remembered, nothing called.
  HotResManager::UseHotBundle = true;
  Bootstrap* boot = Boot();
  Step();
  Screen::SetResolution(720, 1280);
  Step();
  // Width and height swap from 1280x720, so both remembered fields have to change for the test to
  // pass.
  EXPECT_EQ(boot->m_nLastWidth, 720);
  EXPECT_EQ(boot->m_nLastHeight, 1280);
  EXPECT_EQ(LuaManager::Instance().LuaState_(), nullptr);
}

TEST_F(BootstrapTest, ScreenSizeChangeCallsTheScript) {
  Boot();
  // The hand-over finishes at 1280x720 first. The two steps after the change then yield exactly
  // one entry, so an unchanged size is not reported again.
  Step();
  Screen::SetResolution(1920, 1080);
  Step(2);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "size 1920x1080");
}

TEST_F(BootstrapTest, MainUpdateErrorsEndTheStepAndAreRetried) {
  // n is raised before the error, so it counts attempts: three steps give 3, which shows that a
  // failing function stays registered.
  Script("Main.lua", "n = 0; function Main_Update() n = n + 1; error('update failed') end");
  Boot();
  Step(3);
  EXPECT_EQ(Eval<int>("n"), 3);
  EXPECT_TRUE(LoggedContaining("update failed"));
}

TEST_F(BootstrapTest, BrokenMainLeavesTheScriptsWithoutControl) {
  Script("Main.lua", "error('no main')");
  Bootstrap* boot = Boot();
  Step(2);
  EXPECT_FALSE(boot->loading_over);
  EXPECT_TRUE(LoggedContaining("hand-over failed"));
  EXPECT_TRUE(LoggedContaining("no main"));
}

TEST_F(BootstrapTest, FirstGameTimeIsWrittenOnce) {
  Boot();
  Step();
  const std::string first = PlayerPrefs::GetString("FirstGameTime");
  ASSERT_FALSE(first.empty());
  // File times count 100 ns ticks from 1601, and this limit is the tick count at the start of
  // 1970.
  EXPECT_GT(std::stoll(first), 116444736000000000LL) << "a file time after 1970";
  // The first boot object must be gone before the second one starts. The second finds the stored
  // preference and has to leave it as it is.
  lt::DestroyImmediate(logic_.get());
  Boot();
  Step();
  EXPECT_EQ(PlayerPrefs::GetString("FirstGameTime"), first);
}

TEST_F(BootstrapTest, ScreenTraceFromThePreference) {
  // The preference has to be stored before the boot object starts, because the trace is chosen
  // while it boots.
  PlayerPrefs::SetInt("ShowScreenLogTrace", 1);
  Boot();
  Step();
  ASSERT_NE(LogCenter::CurrentTrace(), nullptr);
  EXPECT_EQ(LogCenter::CurrentTrace()->Type(), LogTraceType::Screen);
}

TEST_F(BootstrapTest, SceneLoadsReachTheScriptsAndTheBootObjectSurvives) {
  Boot();
  Step();
  world_->ReplaceScene("Town");
  Step();
  // The scene that held the object was replaced, so the handle stays valid only because the object
  // is kept across loads.
  EXPECT_TRUE(logic_);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "level");
}

TEST_F(BootstrapTest, FrameDriverCallsTheScriptFrameEvents) {
  Script("Main.lua",
         "frames, late = 0, 0; function Update(dt, udt) frames = frames + 1; lastdt = dt end; "
         "function LateUpdate() late = late + 1 end");
  Boot();
  Step(3);
  // Two rather than three, because the first step also carries the hand-over and need not deliver
  // a frame event.
  EXPECT_GE(Eval<int>("frames"), 2);
  EXPECT_EQ(Eval<int>("frames"), Eval<int>("late"));
  EXPECT_NEAR(Eval<double>("lastdt"), 1.0 / 30, 1e-6);
}

TEST_F(BootstrapTest, DestructionDisposesInOrder) {
  Boot();
  Step();
  ASSERT_NE(LuaManager::Instance().LuaState_(), nullptr);
  // Clearing the log ensures that the dispose line found below comes from this destruction.
  logs_.clear();
  // Destroy is deferred, so the Step() after it is what carries it out.
  lt::Destroy(logic_.get());
  Step();
  EXPECT_EQ(LuaManager::Instance().LuaState_(), nullptr);
  EXPECT_TRUE(Logged("lua state dispose", LogType::Log));
  EXPECT_EQ(Bootstrap::Instance(), nullptr);
  world_->ReplaceScene("After");  // the scene-loaded registration is gone: nothing to call
}

// One rule for the scripts that take over: "Main" and "SceneManager" up to its Awake are the
// hand-over; an error there fails it once and for all and asks for the exit status 1. Errors in
// SceneManager's later handlers are those of any behaviour: logged, the run goes on.
TEST_F(BootstrapTest, AFailedHandOverIsFinalAndEndsTheRunWithStatusOne) {
  // handsOver decides most expectations of a row: loading_over equals it, while the failure flag,
  // the failure line and the quit request are its negation. logged is a part of the message the
  // row must leave.
  struct Case {
    const char* label;
    const char* main;
    const char* sceneManager;
    bool handsOver;
    const char* logged;
  } cases[] = {
      {"Main raises", "error('no main')", "return {}", false, "no main"},
      {"SceneManager does not compile", "", "this is not lua", false, "SceneManager"},
      {"SceneManager raises while it runs", "", "error('scene boom')", false, "scene boom"},
      {"SceneManager gives no table", "", "return 5", false, "did not give its table"},
      {"SceneManager's Awake raises", "", "return {Awake = function() error('awake boom') end}", false, "awake boom"},
      {"SceneManager's Start raises", "", "return {Start = function() error('start boom') end}", true, "start boom"},
      {"SceneManager's Update raises", "",
       "return {Update = function() updates = (updates or 0) + 1; error('update boom') end}", true, "update boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The quit request and the captured lines outlast a boot object, so a previous failing row
    // would otherwise satisfy this one.
    Device::ClearQuitRequest();
    logs_.clear();
    Script("Main.lua", c.main);
    Script("SceneManager.lua", c.sceneManager);
    Bootstrap* boot = Boot();
    // Four steps leave frames after the hand-over, for Start and Update to raise in and for a
    // failed hand-over to show that it is not repeated.
    Step(4);
    EXPECT_TRUE(LoggedContaining(c.logged));
    EXPECT_EQ(boot->loading_over, c.handsOver);
    EXPECT_EQ(boot->handOverFailed(), !c.handsOver);
    EXPECT_EQ(LoggedContaining("hand-over failed"), !c.handsOver);
    EXPECT_EQ(Device::QuitRequested(), !c.handsOver);
    if (!c.handsOver) {
      EXPECT_EQ(Device::QuitStatus(), 1);
    }
    EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(), [](const LogLine& l) { return l.text == "运行lua：Main"; }), 1)
        << "\"Main\" runs once";
    if (std::string(c.label) == "SceneManager's Update raises") {
      EXPECT_GE(Eval<int>("updates"), 2) << "called every frame";
    }
    // Destroying the object disposes the Lua state, so the next row starts without this row's
    // globals, such as updates.
    lt::DestroyImmediate(logic_.get());
  }
  Device::ClearQuitRequest();
}

// The update path reaches the gate from several places (the chain's end, every finished
// download); after a failed hand-over none of them runs it again.
TEST_F(BootstrapTest, TheGateNeverRetriesAFailedHandOver) {
  HotResManager::UseHotBundle = true;
  HotResManager::Reset();
  std::filesystem::create_directories(dir_ / "packaged");
  Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
  WriteAll(dir_ / "remote.xml", "<root />");
  // The remote version file is an empty document on disk, reached through a file URL, so the
  // update chain runs without a network.
  Settings::Set("url_ver", Paths::FileUrl((dir_ / "remote.xml").string()));
  GameGlobal::Load();
  Device::ClearQuitRequest();
  // A "Main" that fails on its first run only: a second run would take over.
  Script("Main.lua", "if not io_ran then io_ran = true; error('first run fails') end");
  Bootstrap* boot = Boot();
  // The chain takes several frames, so the loop stops at the failure or after 200 steps, and the
  // assertion below tells the two apart.
  for (int i = 0; i < 200 && !boot->handOverFailed(); ++i) Step();
  ASSERT_TRUE(boot->handOverFailed());
  EXPECT_TRUE(Device::QuitRequested());
  EXPECT_EQ(Device::QuitStatus(), 1);
  // The gate is called directly three times and the frames get three more chances, yet "Main" must
  // still have been logged once.
  for (int i = 0; i < 3; ++i) boot->CheckLoading();
  Step(3);
  EXPECT_FALSE(boot->loading_over);
  EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(), [](const LogLine& l) { return l.text == "运行lua：Main"; }), 1);
  Device::ClearQuitRequest();
  // The settings feed GameGlobal, so they are cleared before it is loaded again.
  Settings::Clear();
  GameGlobal::Load();
  HotResManager::Reset();
}

// A scene load first lets go of the assets nothing else holds and collects the script heap's
// garbage, then tells the scripts.
TEST_F(BootstrapTest, ASceneLoadUnloadsUnusedAssetsAndCollectsGarbageFirst) {
  Script("Main.lua", R"(
    collectgarbage('stop')  -- only a full collection reclaims from here on
    function MakeGarbage() local t = {} for i = 1, 200000 do t[i] = {i} end end
    function OnLevelWasLoaded() kb_at_level = collectgarbage('count'); Debug.Log('t: level') end
  )");
  std::map<std::string, Handle<TextAsset>> cache;
  Handle<TextAsset> inUse = TextAsset::Decode("kept", "in_use");
  // This makes a second reference next to inUse, while the "unused" entry is held by the cache
  // alone and may be swept.
  cache["in_use"] = inUse;
  cache["unused"] = TextAsset::Decode("dropped", "unused");
  const uint64_t runsBefore = UnloadUnusedAssetsRuns();
  size_t sweptAt = 0;
  const int sweeper = AddUnusedAssetSweeper([&] {
    // Storing the number of lines logged so far dates the sweep: with 12 lines at that moment, "t:
    // level" must sit at index 12 or later.
    sweptAt = logs_.size();
    return SweepUnreferenced(cache);
  });
  Boot();
  Step();
  // The 200000 small tables are unreachable once the function returns, but they stay in the count
  // because the collector is stopped.
  Run("MakeGarbage(); kb_before = collectgarbage('count')");
  world_->ReplaceScene("Town");
  Step();
  // The sweeper captures local variables by reference, so it must be removed before the test
  // returns.
  RemoveUnusedAssetSweeper(sweeper);
  EXPECT_EQ(UnloadUnusedAssetsRuns(), runsBefore + 1);
  EXPECT_EQ(cache.count("unused"), 0u);
  EXPECT_EQ(cache.count("in_use"), 1u) << "an asset still held elsewhere stays";
  ASSERT_GE(IndexOf("t: level"), 0);
  EXPECT_GE(static_cast<size_t>(IndexOf("t: level")), sweptAt) << "unloaded before the scripts hear of the scene";
  EXPECT_LT(Eval<double>("kb_at_level"), Eval<double>("kb_before") / 2) << "the garbage was collected";
}

}  // namespace
}  // namespace lt::test
