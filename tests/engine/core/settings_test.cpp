/*
 * Checks that key=value settings read from files, assignments and direct sets come back with the
 * right text, that typed reads refuse malformed values, and that Unix times convert to tick
 * counts. The settings tests write small files into a temporary directory, load them and read the
 * values back through the getters. The store is shared by the process, so the fixture clears it
 * before and after each test. The clock test at the end needs no fixture.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/clock.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { Settings::Clear(); }
  void TearDown() override { Settings::Clear(); }
  // Binary mode keeps "\r\n" exactly as given, and the counter gives each call its own file. The
  // returned path is also what error messages are searched for.
  std::string Write(const std::string& text) {
    auto p = dir_ / ("settings-" + std::to_string(++files_) + ".cfg");
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  test::TempDir dir_{"lanthorn-settings"};
  int files_ = 0;
};

TEST_F(SettingsTest, FileLinesCommentsAndTrimming) {
  // A line splits at its first '=', so later ones belong to the value. Blanks around key and value
  // go, including the '\r' of a Windows line end.
  Settings::LoadFile(Write("# comment\n\n  url_ver = http://a/b?x=1 \r\nempty=\nkey.with-dots_1=v = w\n"));
  EXPECT_EQ(Settings::GetString("url_ver", ""), "http://a/b?x=1");
  // A key with nothing after '=' is present: it gives the empty string, not the default.
  EXPECT_EQ(Settings::GetString("empty", "def"), "");
  EXPECT_EQ(Settings::GetString("key.with-dots_1", ""), "v = w");
  EXPECT_EQ(Settings::GetString("missing", "def"), "def");
}

TEST_F(SettingsTest, MalformedLinesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // The first case opens with a valid line, so the reported number has to be counted and cannot
  // simply be 1.
  for (const Case& c :
       {Case{"a = 1\nno equals sign\n", ":2:"}, Case{" = 3\n", ":1: bad key"}, Case{"bad key = 1\n", "bad key"}}) {
    std::string f = Write(c.text);
    try {
      Settings::LoadFile(f);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Settings::LoadFile("/nonexistent/lanthorn.cfg"), std::runtime_error);
}

TEST_F(SettingsTest, OverridesReplaceFileValues) {
  Settings::LoadFile(Write("fps = 30\n"));
  Settings::SetFromAssignment("fps=60");
  // Assignments split at the first '=' too, but unlike file lines their values keep the
  // surrounding blanks.
  Settings::SetFromAssignment("text= a=b ");
  EXPECT_EQ(Settings::GetInt("fps", 0), 60);
  EXPECT_EQ(Settings::GetString("text", ""), " a=b ");
  EXPECT_THROW(Settings::SetFromAssignment("novalue"), std::invalid_argument);
  EXPECT_THROW(Settings::SetFromAssignment("=x"), std::invalid_argument);
}

TEST_F(SettingsTest, TypedReadsRejectWrongForms) {
  struct Case {
    const char* value;
    bool intOk;
    long long i;
  };
  // The limit of 64 bits is accepted and one more throws instead of wrapping or clamping. An empty
  // or blank-led value throws as well; the default is for missing keys.
  for (const Case& c :
       {Case{"42", true, 42}, Case{"-7", true, -7}, Case{"9223372036854775807", true, INT64_MAX},
        Case{"9223372036854775808", false, 0}, Case{"12x", false, 0}, Case{"", false, 0}, Case{" 1", false, 0}}) {
    Settings::Set("n", c.value);
    if (c.intOk) {
      EXPECT_EQ(Settings::GetInt("n", 0), c.i) << c.value;
    } else {
      EXPECT_THROW(Settings::GetInt("n", 0), std::invalid_argument) << c.value;
    }
  }
  Settings::Set("b", "yes");
  EXPECT_TRUE(Settings::GetBool("b", false));
  Settings::Set("b", "off");
  EXPECT_FALSE(Settings::GetBool("b", true));
  Settings::Set("b", "maybe");
  EXPECT_THROW(Settings::GetBool("b", true), std::invalid_argument);
}

TEST(ClockTest, TickEpochs) {
  // 1970-01-01 UTC in both forms, and a local offset of UTC+8.
  EXPECT_EQ(Clock::LocalTicksFromUnix(0, 0, 0), 621355968000000000LL);
  EXPECT_EQ(Clock::FileTimeFromUnix(0, 0), 116444736000000000LL);
  EXPECT_EQ(Clock::LocalTicksFromUnix(0, 0, 8 * 3600), 621355968000000000LL + 8LL * 3600 * 10000000);
  // One tick is 100 ns, so 999999999 ns is 9999999 ticks: the remainder is cut off, not rounded up
  // to a full second.
  EXPECT_EQ(Clock::FileTimeFromUnix(1, 999999999), 116444736000000000LL + 10000000 + 9999999);
  // Now lies after 2020-01-01 in both forms.
  EXPECT_GT(Clock::FileTimeUtcNow(), Clock::FileTimeFromUnix(1577836800, 0));
  // Local time can lie behind UTC, hence the allowance of 14 hours.
  EXPECT_GT(Clock::LocalTicksNow(), Clock::LocalTicksFromUnix(1577836800, 0, 0) - 14LL * 3600 * 10000000);
}

}  // namespace
}  // namespace lt
