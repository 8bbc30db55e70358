/*
 * Checks how Load turns the values held in Settings into what the static members of GameGlobal
 * return, and how it refuses malformed ones. Settings have to be in place before Load runs, and
 * the accessors are read after it. Both classes are reached without an instance, so state outlives
 * a single test and the fixture has to reset it.
 */
#include "host/boot/game_global.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/settings.h"

namespace lt {
namespace {

class GameGlobalTest : public ::testing::Test {
 protected:
  void SetUp() override { Settings::Clear(); }
  void TearDown() override {
    Settings::Clear();
    // Must follow Clear: loading from empty settings puts the defaults back, so endpoints set by
    // one test do not reach the next.
    GameGlobal::Load();
  }
};

TEST_F(GameGlobalTest, DefaultsAndConstants) {
  GameGlobal::Load();
  EXPECT_STREQ(GameGlobal::versionFileName, "version.xml");
  EXPECT_STREQ(GameGlobal::abFilePath, "hx/hx_1");
  EXPECT_FALSE(GameGlobal::needMix);
  EXPECT_EQ(GameGlobal::abFileKey().size(), 11u);
  EXPECT_EQ(GameGlobal::versionEndpoint(2), GameGlobal::versionEndpoint(0));
}

TEST_F(GameGlobalTest, EndpointsFromSettingsCarryTheTickSuffix) {
  Settings::Set("url_ver", "http://one/v.xml");
  Settings::Set("url_ver2", "http://two/v.xml");
  Settings::Set("url_zone", "https://z/zone.lua");
  Settings::Set("url_report", "http://collector:9/");
  GameGlobal::Load();
  // The trailing $ demands that the digits end the URL, with nothing after the tick count.
  const std::regex suffix(R"(\?t=[0-9]{18,19}$)");
  EXPECT_TRUE(std::regex_search(GameGlobal::url_ver_(), suffix)) << GameGlobal::url_ver_();
  EXPECT_EQ(GameGlobal::url_ver_().rfind("http://one/v.xml?t=", 0), 0u);
  EXPECT_EQ(GameGlobal::url_ver2_().rfind("http://two/v.xml?t=", 0), 0u);
  EXPECT_EQ(GameGlobal::url_ver3_().rfind("http://two/v.xml?t=", 0), 0u);  // falls back to the one before
  EXPECT_EQ(GameGlobal::url_zone3_().rfind("https://z/zone.lua?t=", 0), 0u);
  // The report address loses its trailing slash and, unlike the others, gets no tick suffix.
  EXPECT_EQ(GameGlobal::url_report(), "http://collector:9");
  GameGlobal::set_url_report("http://elsewhere");
  EXPECT_EQ(GameGlobal::url_report(), "http://elsewhere");
}

TEST_F(GameGlobalTest, BadValuesNameTheSetting) {
  struct Case {
    const char* key;
    const char* value;
  };
  for (const Case& c : {Case{"abFileKey", "short"}, Case{"abFileKey", "twelve bytes"}, Case{"url_ver2", "ftp://x"},
                        Case{"url_report", "collector:80"}, Case{"game_server", "nohost"}, Case{"game_server", "h:0"},
                        Case{"game_server", "h:70000"}, Case{"game_server", ":80"}}) {
    // Without this, a bad value from an earlier case would still be set and could be the one named
    // in the error.
    Settings::Clear();
    Settings::Set(c.key, c.value);
    try {
      GameGlobal::Load();
      ADD_FAILURE() << c.key << "=" << c.value << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace lt
