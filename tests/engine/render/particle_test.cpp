// The particle systems' life model driven from scripts with a fixed frame delta (0.02 s): alive
// while emitting within the duration or looping, then until the last particle's start lifetime
// has passed; Stop, Clear, Pause and Play; children; deactivation and a paused game. Module
// handles write through to their system. Trails and curve animations beside them.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "tests/engine/render/render_fixture.h"

namespace lt::test {
namespace {

using ParticleScriptTest = RenderScriptTest;

// One row of the life table: run the setup, step, run the action, step again, then compare
// IsAlive. A frame is 0.02 s, so 50 frames make one second.
struct LifeCase {
  const char* what;
  const char* setup;   // Lua run once; `ps` is a fresh system on an active object, played
  int framesBefore;    // frames stepped before `action`
  const char* action;  // Lua run then (may be empty)
  int framesAfter;     // frames stepped after it
  bool alive;          // ps:IsAlive() then
};

TEST_F(ParticleScriptTest, LifeModelInGameTime) {
  // Emission lasts 1 s and the last particle 0.5 s more: 70 frames (1.4 s) are alive, 80 (1.6 s)
  // are not. After Stop at 0.5 s, 20 more frames stay within the last particle's life and 30 do
  // not. In the pause and play row 25 + 55 frames make 1.6 s, so the system is dead; a restart
  // would stand at 1.1 s and still be alive.
  const LifeCase cases[] = {
      // duration 1, lifetime 0.5: alive until 1.5 s.
      {"within the last particle's life", "", 70, "", 0, true},
      {"after the last particle's life", "", 80, "", 0, false},
      {"looping lives on", "ps.main.loop = true", 500, "", 0, true},
      {"stop ends emission; particles live on", "ps.main.loop = true", 25, "ps:Stop()", 20, true},
      {"stop ends emission; then they die", "ps.main.loop = true", 25, "ps:Stop()", 30, false},
      {"stop and clear", "ps.main.loop = true", 25, "ps:Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear)", 0,
       false},
      {"clear while emitting keeps it alive", "", 25, "ps:Clear()", 0, true},
      {"clear after emission ended", "", 60, "ps:Clear()", 0, false},
      {"pause keeps it alive however long", "", 25, "ps:Pause()", 500, true},
      {"play after pause resumes (not restarts)", "", 25, "ps:Pause() ps:Play()", 55, false},
      {"start delay postpones everything", "ps.main.startDelay = 1", 120, "", 0, true},
      {"start delay, then the end", "ps.main.startDelay = 1", 130, "", 0, false},
      {"a deactivated object's system is not alive", "ps.main.loop = true", 10, "ps.gameObject:SetActive(false)", 0,
       false},
      {"activation plays it again (play on awake)", "ps.main.loop = true", 10,
       "ps.gameObject:SetActive(false) ps.gameObject:SetActive(true)", 10, true},
      {"stopped and never played", "ps:Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear)", 0, "", 0, false},
      {"play restarts a stopped system", "", 80, "ps:Play()", 70, true},
  };
  for (const LifeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's setup is appended after ps:Play(), so values such as loop or startDelay must still
    // take effect on a system that was played but not yet stepped. "ps" is global because the
    // action and the final check run as separate chunks.
    Run(std::string(R"(
      local go = GameObject.New("fx")
      ps = go:AddComponent("ParticleSystem")
      local m = ps.main
      m.duration = 1
      m.loop = false
      m.startLifetime = 0.5
      ps:Play()
    )") +
        c.setup);
    Step(c.framesBefore);
    Run(c.action);
    Step(c.framesAfter);
    EXPECT_EQ(Eval<bool>("result = ps:IsAlive()"), c.alive);
    // The next row overwrites "ps", so this system is removed while it can still be reached.
    // Otherwise it would stay in the world and be stepped along with the later rows.
    Run("GameObject.DestroyImmediate(ps.gameObject)");
  }
}

TEST_F(ParticleScriptTest, PauseKeepsTimeAndAPausedGameStopsTheClock) {
  // There is no Play call: the system starts by itself, since playOnAwake is true by default.
  Run(R"(
    ps = GameObject.New("fx"):AddComponent("ParticleSystem")
    ps.main.duration = 2
    ps.main.loop = false
    ps.main.startLifetime = 1
  )");
  Step(25);  // 0.5 s
  Run("ps:Pause() t0 = ps.time");
  // Two more seconds pass, but a paused system keeps its time at 0.50.
  Step(100);
  EXPECT_EQ(
      Eval<std::string>(
          "result = string.format('%.2f %.2f %s %s', t0, ps.time, tostring(ps.isPaused), tostring(ps.isPlaying))"),
      "0.50 0.50 true false");
  Run("ps:Play()");
  // 50 frames add 1 s to the 0.5 s from before the pause, which shows that Play resumed and did
  // not start over.
  Step(50);  // 1.5 s played
  EXPECT_EQ(Eval<std::string>("result = string.format('%.2f %s', ps.time, tostring(ps:IsAlive()))"), "1.50 true");
  // With time scale 0 the frames still run but carry no game time. The system is not paused
  // itself, yet its clock stands still.
  Time::SetTimeScale(0);
  Step(500);
  EXPECT_TRUE(Eval<bool>("result = ps:IsAlive() and math.abs(ps.time - 1.5) < 1e-3"));
  // The time scale is global state. It has to be 1 again for the steps below and for the tests
  // that follow.
  Time::SetTimeScale(1);
  // 80 frames add 1.6 s, so 3.1 s have been played, past the 2 s of emission and 1 s of life. The
  // system then stops by itself and its time goes back to 0.
  Step(80);  // past 2 + 1
  EXPECT_FALSE(Eval<bool>("result = ps:IsAlive()"));
  EXPECT_TRUE(Eval<bool>("result = ps.isStopped and ps.time == 0"));
}

TEST_F(ParticleScriptTest, ChildrenCountUnlessToldNotTo) {
  // The parent is finished after 0.1 + 0.1 s, while the child loops without end. After 20 frames
  // (0.4 s) IsAlive() is therefore true only because of the child, and IsAlive(false) leaves the
  // child out.
  Run(R"(
    local parent = GameObject.New("fx")
    local child = GameObject.New("spark")
    child.transform:SetParent(parent.transform, false)
    ps = parent:AddComponent("ParticleSystem")
    ps.main.duration = 0.1
    ps.main.loop = false
    ps.main.startLifetime = 0.1
    kid = child:AddComponent("ParticleSystem")
    kid.main.loop = true
  )");
  Step(20);
  EXPECT_EQ(Eval<std::string>("result = tostring(ps:IsAlive()) .. ' ' .. tostring(ps:IsAlive(false))"), "true false");
  // Pause without an argument reaches the children too, just as the Stop below clears the child
  // along with its parent.
  Run("ps:Pause()");
  EXPECT_TRUE(Eval<bool>("result = kid.isPaused"));
  Run("ps:Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear)");
  EXPECT_FALSE(Eval<bool>("result = ps:IsAlive()"));
}

TEST_F(ParticleScriptTest, ModulesWriteThroughToTheirSystem) {
  // The handle fetched again after the writes shows the new values, so a handle writes to the
  // system and not to a copy of its own. startSize and startSizeMultiplier are one value: setting
  // the multiplier to 2.5 changes both.
  EXPECT_EQ(Eval<std::string>(R"(
    local ps = GameObject.New("fx"):AddComponent("ParticleSystem")
    local main, shape = ps.main, ps.shape
    local defaults = string.format("%g %d %s %d %s", main.startSizeMultiplier, main.scalingMode,
      tostring(shape.enabled), shape.shapeType, tostring(main.playOnAwake))
    main.startSizeMultiplier = 2.5
    main.scalingMode = ParticleSystemScalingMode.Hierarchy
    shape.shapeType = ParticleSystemShapeType.Box
    shape.scale = Vector3.New(1, 2, 3)
    local again = ps.main
    result = defaults .. " | " .. string.format("%g %g %d %d %g", again.startSize, ps.main.startSizeMultiplier,
      again.scalingMode, ps.shape.shapeType, ps.shape.scale.z)
  )"),
            "1 1 true 4 true | 2.5 2.5 0 5 3");
  // A script can hold a module handle longer than its system lives. Writing through it must then
  // raise a Lua error instead of touching the destroyed object.
  EXPECT_NE(ErrorOf(R"(
    local ps = GameObject.New("gone"):AddComponent("ParticleSystem")
    local main = ps.main
    GameObject.DestroyImmediate(ps.gameObject)
    main.startSize = 3
  )")
                .find("no longer exists"),
            std::string::npos);
}

TEST_F(ParticleScriptTest, CurveAnimationRunsAndResetsToItsStart) {
  Run(R"(
    go = GameObject.New("fx")
    curve = go:AddComponent("CurveAnimation")
  )");
  // Fields come from the type declaration; set them from C++ until scripts see them.
  auto* c = world->roots().back()->GetComponent<CurveAnimation>();
  // The component is looked up on the last root, which is the object just made. Creating another
  // root between the script and this lookup would find the wrong object.
  ASSERT_NE(c, nullptr);
  c->duration = 1;
  c->from = 1;
  c->to = 3;
  c->animateScale = true;
  // 25 frames are 0.5 s, half of the duration, so the value is halfway between 1 and 3. The
  // object's scale follows the same value.
  Step(25);
  EXPECT_NEAR(Eval<double>("result = curve.value"), 2.0, 1e-3);
  EXPECT_NEAR(Eval<double>("result = go.transform.localScale.x"), 2.0, 1e-3);
  // Runs well past the end: the animation stops and holds its last value, 3, instead of starting
  // again.
  Step(100);
  EXPECT_FALSE(Eval<bool>("result = curve.isPlaying"));
  EXPECT_NEAR(Eval<double>("result = curve.value"), 3.0, 1e-3);
  // No frame is stepped after this call, so the reset itself must put the start value 1 back on
  // the scale, set the time to 0 and set the animation playing again.
  Run("curve:ResetToBeginning()");
  EXPECT_EQ(Eval<std::string>(
                "result = string.format('%g %g %s', curve.time, go.transform.localScale.x, tostring(curve.isPlaying))"),
            "0 1 true");
}

}  // namespace
}  // namespace lt::test
