// Physics driven by scripts through the real lanthorn: ray casts on a mesh collider made at run
// time, a box and a sphere (layers, distance, triggers), and trigger enter/exit seen by script
// behaviours on both sides, with the exits when a side is disabled, deactivated or destroyed.
// The scenario is the script folder tests/app/physics; each rule prints "ok <rule>" or
// "FAIL <rule>".
#include <filesystem>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

class PhysicsRunTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    const fs::path src = fs::path(LANTHORN_SOURCE_DIR) / "tests" / "app" / "physics";
    for (const char* f : {"Main.lua", "SceneManager.lua", "Probe.lua"}) fs::copy_file(src / f, scripts() / f);
  }
};

TEST_F(PhysicsRunTest, RaycastsAndTriggersFollowTheirRules) {
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "60"});
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  EXPECT_NE(all.find("done 24"), std::string::npos) << "every rule ran\n" << all;
}

}  // namespace
}  // namespace lt::testing
