// The scene graph, time and the math helpers as scripts use them: a hierarchy 100 000 deep
// built, moved, read and destroyed from Lua; SmoothDamp while the game is paused; time scales
// a script may and may not set.
#include <gtest/gtest.h>

#include <string>

#include "bind/errors.h"
#include "bind/lua_state.h"
#include "bind/engine_bind.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

class ScriptSceneTest : public SceneTest {
 protected:
  // The base fixture comes first, so the types are registered and the world exists before the
  // engine is bound to the Lua state.
  void SetUp() override {
    SceneTest::SetUp();
    lua = std::make_unique<LuaState>();
    bind::RegisterEngine(lua->L());
  }
  void TearDown() override {
    lua.reset();  // releases its object references while the world still exists
    // Tests here change the time scale, and this puts it back even when one of them stops early.
    Time::SetTimeScale(1);
    SceneTest::TearDown();
  }
  // The snippet has to assign the global named result, which is then converted to T. A local of
  // that name would not be found.
  template <class T>
  T Eval(const std::string& code) {
    lua->DoString(code, "=test");
    return lua->GetGlobal("result").As<T>();
  }
  std::unique_ptr<LuaState> lua;
};

TEST_F(ScriptSceneTest, AHierarchyAHundredThousandDeepFromScripts) {
  // Each object sits 1 above its parent, since its local position is kept when it is attached. The
  // leaf's height is therefore 99999 × 1, plus the root's 0, while x and z come from the root
  // alone. The variables leaf and deepRoot are globals because the second chunk needs them.
  lua->DoString(R"(
    local root = GameObject.New("deep0")
    local prev = root
    for i = 1, 99999 do
      local g = GameObject.New("deep" .. i)
      g.transform.localPosition = Vector3.New(0, 1, 0)
      g.transform:SetParent(prev.transform, false)
      prev = g
    end
    leaf = prev
    deepRoot = root
    root.transform.position = Vector3.New(3, 0, -2)
    local p = leaf.transform.position
    leafX, leafY, leafZ = p.x, p.y, p.z
    foundLeaf = GameObject.Find("deep99999") == leaf
    root:SetActive(false)
    leafActiveWhileRootOff = leaf.activeInHierarchy
    root:SetActive(true)
    leafRoot = leaf.transform.root == root.transform
  )",
                "=build");
  EXPECT_NEAR(lua->GetGlobal("leafX").As<double>(), 3.0, 1e-3);
  // The tolerance is wider here than for x and z because this value is accumulated over the whole
  // chain.
  EXPECT_NEAR(lua->GetGlobal("leafY").As<double>(), 99999.0, 1.0);
  EXPECT_NEAR(lua->GetGlobal("leafZ").As<double>(), -2.0, 1e-3);
  EXPECT_TRUE(lua->GetGlobal("foundLeaf").As<bool>());
  EXPECT_FALSE(lua->GetGlobal("leafActiveWhileRootOff").As<bool>());
  EXPECT_TRUE(lua->GetGlobal("leafRoot").As<bool>());

  // The Lua variable leaf still holds its reference after the object is gone. Reading a member
  // through it must raise an error, which pcall turns into false.
  lua->DoString(R"(
    GameObject.DestroyImmediate(deepRoot)
    leafRefused = not pcall(function() return leaf.transform end)
  )",
                "=destroy");
  EXPECT_TRUE(world->roots().empty());
  EXPECT_TRUE(lua->GetGlobal("leafRefused").As<bool>()) << "the leaf went with its root";
  world->Step(kDelta);
  // An object from the middle of the chain must be gone from name lookup too.
  EXPECT_TRUE(Eval<bool>("result = GameObject.Find('deep5') == nil"));
}

TEST_F(ScriptSceneTest, SmoothDampFromScriptsStandsStillWhileTimeDoesNot) {
  // Explicit zero delta, and the default delta of a paused game (time scale 0).
  EXPECT_EQ(Eval<std::string>(R"(
    local v, vel = Mathf.SmoothDamp(2, 10, 1.5, 0.3, math.huge, 0)
    result = string.format("%g %g", v, vel)
  )"),
            "2 1.5");
  Time::SetTimeScale(0);
  // Runs a frame with a game delta of 0, which the calls without a delta argument then pick up.
  // Value and velocity must come back unchanged, with no division by zero showing up as NaN.
  world->Step(kDelta);
  EXPECT_EQ(Eval<std::string>(R"(
    local v, vel = Mathf.SmoothDamp(2, 10, 1.5, 0.3)
    local w, wvel = Vector3.SmoothDamp(Vector3.New(1, 2, 3), Vector3.New(5, 5, 5), Vector3.New(0.5, 0, 0), 0.3)
    result = string.format("%g %g %g,%g,%g %g", v, vel, w.x, w.y, w.z, wvel.x)
  )"),
            "2 1.5 1,2,3 0.5");
  Time::SetTimeScale(1);
  world->Step(kDelta);
  // The comparison of vel with itself fails for NaN only. After one running frame of 0.02 s the
  // value has left 2 but is still far from the target 10.
  double moved = Eval<double>(R"(
    local v, vel = Mathf.SmoothDamp(2, 10, 1.5, 0.3)
    assert(vel == vel and vel ~= math.huge, "velocity stays finite")
    result = v
  )");
  EXPECT_GT(moved, 2.0);
  EXPECT_LT(moved, 3.0);
}

TEST_F(ScriptSceneTest, TimeScaleFromScripts) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{"100000", true},      {"0", true},    {"0.5", true}, {"math.huge", false},
                        {"-math.huge", false}, {"0/0", false}, {"-1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value 3 is not among the cases, so a changed scale proves that the assignment took
    // effect, and an unchanged one that it was refused.
    Time::SetTimeScale(3);
    std::string code = std::string("Time.timeScale = ") + c.value;
    if (c.accepted) {
      EXPECT_NO_THROW(lua->DoString(code, "=scale"));
      EXPECT_NE(Time::timeScale(), 3.0f);
    } else {
      EXPECT_THROW(lua->DoString(code, "=scale"), LuaError);
      EXPECT_EQ(Time::timeScale(), 3.0f);
    }
  }
  // Weeks of game time, read back by a script as a number that still moves.
  Time::SetTimeScale(1);
  // At 3 000 000 s neighbouring float values lie 0.25 apart, so a frame of 0.02 s would vanish in
  // a float. The check passes only if the clock and the value handed to Lua both keep finer steps.
  MutableTimeState().time = 3.0e6;
  world->Step(0.02f);
  EXPECT_GT(Eval<double>("result = Time.time"), 3.0e6 + 0.019);
}

}  // namespace
}  // namespace lt::test
