// Runs the real executable as users do: options, exit codes, a script set run end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "tests/support/temp_dir.h"

#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using Result = lt::test::ShellResult;
using lt::test::RunLanthorn;

// Checks the built program from outside: a test writes Lua scripts into its own temporary folder,
// runs the executable with a command line, and judges the run by exit code and output text.
// Common() points the run at that folder and its private persistent directory, so Script() calls
// must come before RunLanthorn. The last test also forks a dev server and runs two clients against
// it at once.
class LanthornTest : public ::testing::Test {
 protected:
  // Only `scripts` is made here, because an ofstream does not create missing folders. `persist` is
  // left out on purpose: the frame test checks that the program creates it.
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lanthorn-app");
    fs::create_directories(dir_ / "scripts");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Script(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / "scripts" / name, std::ios::binary) << text;
  }
  // Ends without a space, so callers append options that start with one, as in " --frames 10".
  std::string Common() {
    return "--no-update --fps 0 --scripts " + (dir_ / "scripts").string() + " --persistent " +
           (dir_ / "persist").string();
  }
  fs::path dir_;
};

TEST_F(LanthornTest, HelpAndBadOptions) {
  Result help = RunLanthorn("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--no-update"), std::string::npos);
  EXPECT_NE(help.out.find("--exit-when-updated"), std::string::npos);

  struct Case {
    const char* args;
    const char* says;
  };
  // Each case pairs a refused option with a word its message must contain. The text matters as
  // much as the code: a run whose scripts never take over ends nonzero too. `--frames 1` keeps a
  // run short should a bad value be accepted.
  for (const Case& c : {Case{"--no-update --frames -3", "frames"}, Case{"--no-update --screen 12by7", "WxH"},
                        Case{"--no-update --set novalue", "KEY=VALUE"}, Case{"--no-update --bogus", "bogus"},
                        Case{"--no-update --set abFileKey=short", "abFileKey"},
                        Case{"--no-update --frames 1 --set archive_max_length=-1", "archive_max_length"},
                        Case{"--no-update --frames 1 --set web_timeout_ms=soon", "web_timeout_ms"}}) {
    Result r = RunLanthorn(c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

// The log line comes at the fifth update of a ten-frame run, so the test does not depend on
// Main_Update being called in every frame.
TEST_F(LanthornTest, RunsAScriptSetForGivenFrames) {
  Script("Main.lua", R"(
    local n = 0
    function Main_Update()
      n = n + 1
      if n == 5 then Debug.Log("main update five") end
    end
  )");
  Script("SceneManager.lua", "Debug.Log('scene manager loaded'); return {}");
  Result r = RunLanthorn(Common() + " --frames 10 --screen 800x600 --log-html");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("scene manager loaded"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("main update five"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lanthorn: 10 frames"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "persist" / "prefs.db")) << "the persistent directory was created";
  // Read after the process has ended, so the closing tags can be checked as well as the logged
  // line.
  std::ifstream html(dir_ / "persist" / "Log.html");
  std::string text((std::istreambuf_iterator<char>(html)), {});
  EXPECT_NE(text.find("main update five"), std::string::npos);
  EXPECT_NE(text.find("</body></html>"), std::string::npos) << "the file trace was closed in order";
}

// The script quits at its seventh update; `--frames 1000` is only a backstop, and its summary must
// not appear.
TEST_F(LanthornTest, AScriptEndsTheRun) {
  Script("Main.lua", R"(
    local n = 0
    function Main_Update()
      n = n + 1
      if n == 7 then Debug.Log("frame rate " .. Application.targetFrameRate); Application.Quit() end
    end
  )");
  Script("SceneManager.lua", "return {}");
  Result r = RunLanthorn(Common() + " --frames 1000");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("frame rate 0"), std::string::npos) << "the namespace kept what it had (--fps 0)\n" << r.out;
  EXPECT_EQ(r.out.find("lanthorn: 1000 frames"), std::string::npos) << r.out;
}

// SetUp leaves the script folder empty, so there is no Main.lua to load.
TEST_F(LanthornTest, MissingMainFailsTheRun) {
  Result r = RunLanthorn(Common() + " --frames 3");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("never took over"), std::string::npos) << r.out;
}

// Scripts come from the source tree, so Common() does not fit; only the persistent folder is
// temporary.
TEST_F(LanthornTest, TheExampleGameRuns) {
  const std::string example = std::string(LANTHORN_SOURCE_DIR) + "/examples/game";
  Result r = RunLanthorn("--no-update --fps 0 --frames 40 --scripts " + example + "/lua --persistent " +
                         (dir_ / "persist").string() + " --set android_activity_file=" + example + "/android.json");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("example: Main loaded"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("example: 30 frames"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("example: logged in as player-1"), std::string::npos) << "the channel login flow" << r.out;
  EXPECT_EQ(r.out.find("[error]"), std::string::npos) << r.out;
}

// The example game against the real dev server: channel login, game-server login, AI runs
// heard by a second client, and a reconnect after the drop that the faults file injects.
TEST_F(LanthornTest, TheExampleGamePlaysAgainstTheDevServer) {
  const std::string example = std::string(LANTHORN_SOURCE_DIR) + "/examples/game";
  const fs::path ready = dir_ / "server.out";
  // Port 0 asks the system for a free port, so the address is known only from what the server
  // prints.
  const std::string server = std::string(LANTHORN_BIN_DIR) +
                             "/lanthorn-devserver --http-port 0 --game-port 0 --faults " + example + "/faults.json";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FILE* out = freopen(ready.c_str(), "w", stdout);
    (void)out;
    // `exec` makes the shell become the server, so `pid` is the server itself and the later
    // SIGTERM and waitpid reach it, not a shell around it. If execl fails, _exit leaves the child
    // without running the test program's exit handlers.
    execl("/bin/sh", "sh", "-c", ("exec " + server + " 2>/dev/null").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string game;
  for (int i = 0; i < 200 && game.empty(); ++i) {
    std::ifstream in(ready);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("tcp://", 0) == 0) game = line.substr(6);
    if (game.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(game.empty()) << "the dev server did not start";
  // Bounded by seconds, not frames, because the exchange with the server takes real time. Each
  // client has its own persistent folder, so the two runs share no stored state.
  auto client = [&](const char* name) {
    return RunLanthorn("--no-update --fps 30 --seconds 5 --scripts " + example + "/lua --persistent " +
                       (dir_ / name).string() + " --set android_activity_file=" + example +
                       "/android.json --set game_server=" + game);
  };
  Result second;
  // The clients must overlap for one to hear the other. `second` is written on this thread and may
  // be read only after join().
  std::thread other([&] { second = client("second"); });
  Result first = client("first");
  other.join();
  // Sent only after both clients have ended, since they need the server throughout.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  for (const Result* r : {&first, &second}) {
    EXPECT_EQ(r->code, 0) << r->out;
    EXPECT_NE(r->out.find("example: game server login answer 1000"), std::string::npos) << r->out;
  }
  // Joined because either client may be the one that hears the broadcast or reconnects.
  const std::string both = first.out + second.out;
  EXPECT_NE(both.find("example: AI broadcast action 1"), std::string::npos) << "a client heard the other's run";
  EXPECT_NE(both.find("example: reconnected, logging in again"), std::string::npos) << "the drop was survived";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dev server stops cleanly";
}

}  // namespace
