// The generator: same seed, same draws (also through the setting); the ranges' ends.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/settings.h"

namespace lt {
namespace {

// The generator and the settings are shared by the process. Settings are cleared along with each
// Reset, so a leftover random_seed cannot seed a later draw.
struct RandomTest : ::testing::Test {
  void SetUp() override {
    Settings::Clear();
    Random::Reset();
  }
  void TearDown() override {
    Settings::Clear();
    Random::Reset();
  }
  static std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(Random::NextUInt());
    return v;
  }
};

TEST_F(RandomTest, SameSeedDrawsTheSameNumbersAndTheSettingSeeds) {
  Random::InitState(42);
  auto a = Draw(50);
  Random::InitState(42);
  EXPECT_EQ(Draw(50), a);
  Random::InitState(43);
  EXPECT_NE(Draw(50), a);
  // The setting seeds the first draw after a reset exactly as InitState does.
  Settings::Set("random_seed", "42");
  // Until this call the generator still runs on from seed 43; after it, the next draw takes its
  // seed from the setting.
  Random::Reset();
  EXPECT_EQ(Draw(50), a);
  // Seed 0 must not leave the generator stuck on zero.
  Random::InitState(0);
  auto zeros = Draw(20);
  EXPECT_GT(std::set<uint32_t>(zeros.begin(), zeros.end()).size(), 10u);
}

TEST_F(RandomTest, RangesKeepTheirEnds) {
  Random::InitState(7);
  // Integer ranges leave out the max end, also when it is the smaller one: (0, 3) gives 0 to 2 and
  // (3, 0) gives 1 to 3. Equal ends give that number.
  struct Case {
    int min, max, lo, hi;  // expected [lo, hi]
  };
  for (const Case& c : {Case{0, 3, 0, 2}, Case{-5, -4, -5, -5}, Case{4, 4, 4, 4}, Case{3, 0, 1, 3},
                        Case{-2147483647 - 1, 2147483647, -2147483647 - 1, 2147483646}}) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int v = Random::Range(c.min, c.max);
      ASSERT_GE(v, c.lo) << c.min << ".." << c.max;
      ASSERT_LE(v, c.hi) << c.min << ".." << c.max;
      seen.insert(v);
    }
    // Needs 64 bits: the widest case spans 4294967295 values, which an int cannot hold.
    const int64_t width = static_cast<int64_t>(c.hi) - c.lo + 1;
    // With at most three possible values, 2000 draws will in practice hit every one, so a missing
    // value means an end is wrong.
    if (width < 10) {
      EXPECT_EQ(static_cast<int64_t>(seen.size()), width) << c.min << ".." << c.max;
    }
  }
  float lo = 2, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    float v = Random::value();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    float r = Random::Range(-1.5f, 2.5f);
    ASSERT_GE(r, -1.5f);
    // Float ranges, unlike the integer ones, may return the upper end.
    ASSERT_LE(r, 2.5f);
    Vector2 p = Random::insideUnitCircle();
    ASSERT_LE(p.sqrMagnitude(), 1.0f + 1e-5f);
    Vector3 q = Random::onUnitSphere();
    ASSERT_NEAR(q.magnitude(), 1.0f, 1e-4f);
    ASSERT_LE(Random::insideUnitSphere().sqrMagnitude(), 1.0f + 1e-5f);
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LE(hi, 1.0f);
  // Among 20000 draws some must come close to both ends, which catches a generator squeezed into
  // part of the range.
  EXPECT_LT(lo, 0.01f);
  EXPECT_GT(hi, 0.99f);
  EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
}

}  // namespace
}  // namespace lt
