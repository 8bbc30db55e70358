// The boot object's scene object is the host's own: scripts running in the real boot path
// (start scene, loading screen, packaged-content hand-over, "Main" and its Main_Update) cannot
// destroy it by any route, cannot start a second boot object, and keep running afterwards.
#include <gtest/gtest.h>

#include "engine/core/screen.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/game_object.h"
#include "host/boot/bootstrap.h"
#include "host/boot/register_boot.h"
#include "host/boot/start_scene.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/helper.h"
#include "host/sdk/register_sdk.h"
#include "host/sdk/sdk_manager.h"
#include "host/script/register_script.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

class BootObjectGuardTest : public ScriptFixture {
 protected:
  // Paths are pointed into the test's own directory before PlayerPrefs opens its database there.
  // Main.lua is not written here: each test supplies its own and must do so before HandOver.
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterScriptHost();
    RegisterResourcesHost();
    RegisterSdkHost();
    RegisterBootHost();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    std::filesystem::create_directories(dir_ / "packaged");
    PlayerPrefs::Open((dir_ / "persistent" / "prefs.db").string());
    HotResManager::Reset();
    HotResManager::UseHotBundle = false;
    Screen::SetResolution(1280, 720);
    Script("SceneManager.lua", "return {}");
  }
  // The scripts and scene go down first, then the process-wide state is put back: UseHotBundle
  // returns to true, the preferences are closed, and the static handle to the boot object is
  // dropped so that the next test does not start with it.
  void TearDown() override {
    ScriptFixture::TearDown();
    HotResManager::UseHotBundle = true;
    HotResManager::Reset();
    PlayerPrefs::Close();
    Helper::mainLogicObj.reset();
  }
  // Builds the start scene and steps until the scripts have taken over.
  StartScene HandOver() {
    StartScene s = BuildStartScene({});
    // The limit of 30 frames turns a boot that never finishes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 30 && !s.boot->loading_over; ++i) Step();
    EXPECT_TRUE(s.boot->loading_over);
    return s;
  }
};

// Each attack runs inside Main_Update (a host call into the scripts, where the teardown of
// the boot object would dispose the running runtime) and is caught by the script.
TEST_F(BootObjectGuardTest, ScriptsCannotDestroyTheBootObjectByAnyRoute) {
  // The attacks run once, in the second update, and each result is kept by index. An attack that
  // goes through records "destroyed", which lacks the expected text. The two holder attacks catch
  // the refusal themselves, so that they can detach the boot object and remove the holder, then
  // raise it again with level 0, which adds no position to the message. Had the inner call
  // succeeded, err would not hold the refusal text and the check below would fail too.
  Script("Main.lua", R"(
    updates, results = 0, {}
    local attacks = {
      function() GameObject.DestroyImmediate(Helper.mainLogicObj) end,
      function() GameObject.Destroy(Helper.mainLogicObj) end,
      function() Object.DestroyImmediate(GameObject.Find("GameLogic")) end,
      function() Object.Destroy(Helper.mainLogicObj:GetComponent("Bootstrap")) end,
      function() Object.DestroyImmediate(Helper.mainLogicObj:GetComponent("Bootstrap")) end,
      function() Object.DestroyImmediate(Helper.mainLogicObj.transform) end,
      function()
        local holder = GameObject.New("Holder")
        Helper.mainLogicObj.transform:SetParent(holder.transform)
        local ok, err = pcall(GameObject.DestroyImmediate, holder)
        Helper.mainLogicObj.transform:SetParent(nil)
        GameObject.DestroyImmediate(holder)  -- empty again: allowed
        error(err, 0)
      end,
      function()
        -- A scene change would take it with a root that is not kept.
        local holder = GameObject.New("Holder")
        Helper.mainLogicObj.transform:SetParent(holder.transform)
        local ok, err = pcall(HotResManager.LoadScene, "Arena")
        Helper.mainLogicObj.transform:SetParent(nil)
        GameObject.DestroyImmediate(holder)
        error(err, 0)
      end,
    }
    function Main_Update()
      updates = updates + 1
      if updates == 2 then
        for i, attack in ipairs(attacks) do
          local ok, err = pcall(attack)
          results[i] = ok and "destroyed" or tostring(err)
        end
        -- Everything else is destroyed as before, on the boot object too.
        local other = GameObject.New("Other")
        GameObject.DestroyImmediate(other)
        otherGone = IsNull(other)
        local data = Helper.mainLogicObj:AddComponent("LuaDataComp")
        Object.DestroyImmediate(data)
        dataGone = IsNull(data)
        -- A second channel manager removes itself; here it must not take the boot object along.
        GameObject.New("FirstManager"):AddComponent("SDKManager")
        secondManager = Helper.mainLogicObj:AddComponent("SDKManager")
      end
    end
  )");
  StartScene s = HandOver();
  // Enough frames to reach the second update, where the attacks run, and to let the second manager
  // be removed at the end of that frame.
  Step(5);
  ASSERT_EQ(Eval<int>("#results"), 8);
  for (int i = 1; i <= 8; ++i) {
    const std::string r = Eval<std::string>("results[" + std::to_string(i) + "]");
    // Seven attacks are refused for destroying the object, one of its components or its parent.
    // The eighth destroys nothing directly: it loads a scene while the boot object hangs under a
    // root that would be dropped, so it has its own message.
    const char* expected = i == 8 ? "the boot object \"GameLogic\" would not survive the scene change"
                                  : "the boot object \"GameLogic\" belongs to the host";
    EXPECT_NE(r.find(expected), std::string::npos) << i << ": " << r;
  }
  EXPECT_TRUE(Eval<bool>("otherGone"));
  EXPECT_TRUE(Eval<bool>("dataGone"));
  EXPECT_TRUE(Eval<bool>("IsNull(secondManager)")) << "the later manager went at the end of its frame";
  // The boot object, its runtime and its frame calls are all still there.
  EXPECT_TRUE(s.logic);
  EXPECT_TRUE(s.boot->alive());
  // The handle that scripts use must still lead to the same object, not to a replacement.
  EXPECT_EQ(Helper::mainLogicObj.get(), s.logic.get());
  // Compared with a count taken now, because the number of updates already run depends on how many
  // frames the hand-over took. Three steps must add exactly three, so no frame call is lost or
  // doubled.
  const int before = Eval<int>("updates");
  Step(3);
  EXPECT_EQ(Eval<int>("updates"), before + 3);
}

TEST_F(BootObjectGuardTest, ASecondBootObjectIsRefused) {
  // Tries both places for a second boot component, a new object and the boot object itself. Each
  // pcall keeps its own flag and error in globals, so the refusals can be checked separately, and
  // a raised error does not stop Main_Update.
  Script("Main.lua", R"(
    updates = 0
    function Main_Update()
      updates = updates + 1
      if updates == 2 then
        okOther, errOther = pcall(function() return GameObject.New("Second"):AddComponent("Bootstrap") end)
        okSame, errSame = pcall(function() return Helper.mainLogicObj:AddComponent("Bootstrap") end)
      end
    end
  )");
  StartScene s = HandOver();
  Step(3);
  EXPECT_FALSE(Eval<bool>("okOther"));
  EXPECT_FALSE(Eval<bool>("okSame"));
  EXPECT_NE(Eval<std::string>("tostring(errOther)").find("the boot object already exists"), std::string::npos);
  EXPECT_NE(Eval<std::string>("tostring(errSame)").find("the boot object already exists"), std::string::npos);
  // The refused attempts must not have taken over the instance pointer, even for a moment that
  // outlasts the call.
  EXPECT_EQ(Bootstrap::Instance(), s.boot);
  const int before = Eval<int>("updates");
  Step(3);
  EXPECT_EQ(Eval<int>("updates"), before + 3) << "the scripts keep running";
}

}  // namespace
}  // namespace lt::test
