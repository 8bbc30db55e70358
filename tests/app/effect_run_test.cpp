// Effects driven by scripts through the real lanthorn: the object pools, Helper.LoadEffect
// (template names, limits, bones, angles, missing templates) and the effect controller's
// end-of-frame rules (following, removal when the parent goes inactive, lifetimes, scaling once,
// sizes restored on despawn, detail parts, no pool at all). The scenario is the script folder
// tests/app/effects; each of its rules prints "ok <rule>" or "FAIL <rule>".
#include "tests/app/scenario_fixture.h"

namespace lt::testing {
namespace {

class EffectRunTest : public ScenarioFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    CopyScenario("effects", {"Main.lua", "SceneManager.lua", "FxProbe.lua"});
  }
};

TEST_F(EffectRunTest, PoolsLoaderAndControllerFollowTheirRules) {
  RunResult r = RunScenario("300");
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  EXPECT_NE(all.find("done 42"), std::string::npos) << "every rule ran\n" << all;
  // The texts the loader and the controller write, exactly.
  EXPECT_EQ(Occurrences(all, "LoadEffect 读取特效文件失败 fx/none"), 1u) << all;
  EXPECT_EQ(Occurrences(all, "ParticleSystemControler::SetScale 重复设置缩放比例？"), 1u)
      << "the second SetScale(2) only; the scale after a despawn is a first one again\n"
      << all;
  EXPECT_NE(all.find("测试场景不删除特效 lonely"), std::string::npos) << all;
}

}  // namespace
}  // namespace lt::testing
