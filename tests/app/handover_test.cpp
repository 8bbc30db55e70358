// The hand-over through the real `lanthorn`: a script set whose "Main" or "SceneManager" cannot
// take over ends the run at once with exit status 1 and the error, however many frames were
// asked for; an error in SceneManager after the hand-over does not end the run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/test_files.h"

#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using Result = lt::test::ShellResult;
using lt::test::RunLanthorn;

// The frame count of the closing line, -1 without one.
long long Frames(const std::string& out) {
  static const std::regex re(R"(lanthorn: (\d+) frames)");
  std::smatch m;
  return std::regex_search(out, m, re) ? std::stoll(m[1]) : -1;
}

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-handover-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Result Lanthorn(const std::string& main, const std::string& sceneManager, long long frames) {
    lt::test::WriteAll(dir_ / "scripts" / "Main.lua", main);
    lt::test::WriteAll(dir_ / "scripts" / "SceneManager.lua", sceneManager);
    return RunLanthorn("--no-update --fps 0 --frames " + std::to_string(frames) + " --scripts " +
                       (dir_ / "scripts").string() + " --persistent " + (dir_ / "persist").string());
  }
  fs::path dir_;
};

TEST_F(HandOverTest, AFailedHandOverEndsTheRunAtOnceWithStatusOne) {
  struct Case {
    const char* label;
    const char* main;
    const char* sceneManager;
    const char* says;
  } cases[] = {
      {"Main raises", "error('no main here')", "return {}", "no main here"},
      {"Main raises late in its file", "Debug.Log('t: main begins')\nerror('half a main')", "return {}", "half a main"},
      {"SceneManager raises", "", "error('no scene manager')", "no scene manager"},
      {"SceneManager gives no table", "", "return nil", "did not give its table"},
      {"SceneManager's Awake raises", "", "return {Awake = function() error('awake fails') end}", "awake fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A million frames would take minutes at the start scene's pace; the run ends long before.
    Result r = Lanthorn(c.main, c.sceneManager, 1000000);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("hand-over failed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const long long frames = Frames(r.out);
    EXPECT_GE(frames, 1) << r.out;
    EXPECT_LT(frames, 100) << "ended right after the hand-over, not at --frames";
    EXPECT_NE(r.out.find("never took over"), std::string::npos) << r.out;
  }
}

TEST_F(HandOverTest, ErrorsAfterTheHandOverLeaveTheRunGoing) {
  Result r = Lanthorn(
      "", "return {Start = function() error('start fails') end, Update = function() error('update fails') end}", 30);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("start fails"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("update fails"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("hand-over failed"), std::string::npos) << r.out;
  EXPECT_EQ(Frames(r.out), 30) << r.out;
}

}  // namespace
