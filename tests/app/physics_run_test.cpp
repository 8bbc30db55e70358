// Physics driven by scripts through the real lanthorn: ray casts on a mesh collider made at run
// time, a box and a sphere (layers, distance, triggers), and trigger enter/exit seen by script
// behaviours on both sides, with the exits when a side is disabled, deactivated or destroyed.
// The scenario is the script folder tests/app/physics; each rule prints "ok <rule>" or
// "FAIL <rule>".
#include "tests/app/scenario_fixture.h"

namespace lt::testing {
namespace {

class PhysicsRunTest : public ScenarioFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    CopyScenario("physics", {"Main.lua", "SceneManager.lua", "Probe.lua"});
  }
};

TEST_F(PhysicsRunTest, RaycastsAndTriggersFollowTheirRules) {
  RunResult r = RunScenario("60");
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  EXPECT_NE(all.find("done 24"), std::string::npos) << "every rule ran\n" << all;
}

}  // namespace
}  // namespace lt::testing
