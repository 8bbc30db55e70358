// Helper's model operations and the rendering data through the real lanthorn: colours on every
// or the last material of mesh and skinned renderers among active descendants, render queues
// with missing materials skipped, particle scale over inactive objects too, the terrain's
// sorting layer, particle life across frames, mesh checks. The scenario is the script folder
// tests/app/render_helper; each of its rules prints "ok <rule>" or "FAIL <rule>".
#include "tests/app/scenario_fixture.h"

namespace lt::testing {
namespace {

class RenderRunTest : public ScenarioFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    CopyScenario("render_helper", {"Main.lua", "SceneManager.lua"});
  }
};

TEST_F(RenderRunTest, HelperModelOperationsFollowTheirRules) {
  RunResult r = RunScenario("400");
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  EXPECT_NE(all.find("done 32"), std::string::npos) << "every rule ran\n" << all;
}

}  // namespace
}  // namespace lt::testing
