// One number formatter for the whole host: what a script's Helper.LogFormat("{0:F2}", x) writes
// and what the download texts show for the same value agree, midpoints rounded away from zero.
#include <string>

#include "host/boot/download_queue.h"
#include "host/script/register_script.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

class NumberTextTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterScriptHost();
  }
  std::string LogFormat(const std::string& pattern, const std::string& luaValue) {
    logs_.clear();
    Run("Helper.LogFormat('" + pattern + "', " + luaValue + ")");
    return logs_.empty() ? std::string("(nothing logged)") : logs_.back().text;
  }
};

TEST_F(NumberTextTest, ScriptsAndDownloadTextsRoundAlike) {
  struct Case {
    int64_t bytes;  // shown as bytes / 1024 with "0.00K"
    const char* twoPlaces;
  } cases[] = {
      {128, "0.13"},     // 0.125: the midpoint goes away from zero
      {2739, "2.67"},    // 2.6748046875
      {2740, "2.68"},    // 2.67578125
      {1152, "1.13"},    // 1.125
      {10245, "10.00"},  // 10.0048828125
      {1048576, "1024.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(GetFileSizeFormat(c.bytes), std::string(c.twoPlaces) + "K");
    EXPECT_EQ(LogFormat("{0:F2}", std::to_string(c.bytes) + " / 1024"), c.twoPlaces);
  }
  // Values whose binary form lies below the printed midpoint: the printed digits decide.
  EXPECT_EQ(LogFormat("{0:F2}", "2.675"), "2.68");
  EXPECT_EQ(LogFormat("{0:F2}", "-0.125"), "-0.13");
  EXPECT_EQ(LogFormat("{0:N1}", "1234567.25"), "1,234,567.3");
  EXPECT_EQ(LogFormat("{0:F0}", "0.5"), "1");
  EXPECT_EQ(LogFormat("{0:F2}", "1/0"), "Infinity");
  // Vector texts carry two places the same way (their components are single precision).
  EXPECT_EQ(Eval<std::string>("tostring(Vector3.New(0.125, 2.675, -0.125))"), "(0.13, 2.68, -0.13)");
  EXPECT_EQ(Eval<std::string>("tostring(Vector2.New(1, -0.001))"), "(1.00, 0.00)");
}

}  // namespace
}  // namespace lt::test
