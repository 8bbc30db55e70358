// Headless runs a person or a CI job can act on, driven through the real executable: script
// errors with their traceback, the plain log file, print in order, collapsed repeats, exit
// statuses, the positional script folder, option and setting checks, and fixed-delta time.
#include <signal.h>

#include <regex>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// A helper module whose function fails the way a typo does.
constexpr const char* kHelpers = R"(local M = {}
function M.Broken()
  local t = {}
  return t.field.sub
end
return M
)";

// Each test gets one script folder and may start lanthorn on it several times. Script replaces a
// file whole, so a later MainUpdate swaps Main.lua for the next run while the other modules stay
// as they were.
class RunTest : public RunFixture {
 protected:
  // The base set-up comes first because it creates the folder that Script writes into. A test that
  // needs another SceneManager.lua writes it over this empty one.
  void SetUp() override {
    RunFixture::SetUp();
    Script("SceneManager.lua", "return {}");
    Script("Helpers.lua", kHelpers);
  }
  // Main.lua calling `body` every frame with `n`, the frame number of the scripts (1 first),
  // and ending the run after `quitAt` of them (the hand-over takes a few frames of its own).
  void MainUpdate(const std::string& body, int quitAt = 10) {
    Script("Main.lua", "local Helpers = require 'Helpers'\nlocal n = 0\nfunction Main_Update()\n  n = n + 1\n" + body +
                           "\n  if n == " + std::to_string(quitAt) + " then Application.Quit() end\nend\n");
  }
  // The usual run with a frame limit only as a safety net.
  std::vector<std::string> Args(const std::vector<std::string>& more = {}) const {
    return Common() + std::vector<std::string>{"--frames", "5000"} + more;
  }
};

TEST_F(RunTest, AScriptErrorShowsItsTracebackIndentedUnderTheMessage) {
  // The error is raised on a single frame and the script quits three frames later, so status 0
  // also shows that Main_Update was still called after the failure.
  MainUpdate("if n == 2 then Helpers.Broken() end", 5);
  RunResult r = Lanthorn(Args());
  EXPECT_EQ(r.code, 0) << "without --fail-on-error the run goes on\n" << r.err;
  // Helpers:4 is the line in kHelpers that indexes the nil t.field, and Main:5 is the first body
  // line written by MainUpdate. Adding a line to either script text shifts these numbers.
  const std::string expected =
      "[error] Main_Update: Helpers:4: attempt to index field 'field' (a nil value)\n"
      "    stack traceback:\n"
      "        Helpers:4: in function 'Broken'\n"
      "        Main:5: in function <Main:3>\n";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("scripts running"), std::string::npos) << r.out;
}

TEST_F(RunTest, LogFileHoldsEveryConsoleLineWithTimeFrameAndLevelAppendedPerStart) {
  MainUpdate(R"(if n == 1 then print("printed", 1, nil) end
  if n == 2 then Debug.LogWarning("careful") end
  if n == 3 then Helpers.Broken() end)",
             4);
  const std::string log = (dir_ / "run.log").string();
  RunResult first = Lanthorn(Args({"--log", log}));
  ASSERT_EQ(first.code, 0) << first.err;
  // The second start runs the same scripts into the same file. Its 40 frames must cover the
  // hand-over and at least the second script frame, because the count of "careful" below expects
  // one from each run.
  RunResult second = Lanthorn(Common() + std::vector<std::string>{"--frames", "40", "--log", log});
  ASSERT_EQ(second.code, 0) << second.err;
  const std::string text = ReadFile(log);

  // The dot does not match a newline, so a match stays within one line and the number of matches
  // is the number of markers. The \S+ after --log needs a temporary path without spaces.
  const std::regex marker(R"(==== lanthorn \S+ started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+, pid \d+: \S+/lanthorn )"
                          R"(.*--log \S+ ====\n)");
  auto begin = std::sregex_iterator(text.begin(), text.end(), marker);
  ASSERT_EQ(std::distance(begin, std::sregex_iterator()), 2) << "one start marker per start\n" << text;
  EXPECT_EQ(text.rfind("==== lanthorn", 0), 0u) << "the file starts with the first start's marker";
  EXPECT_LT(text.find("scripts running"), text.rfind("==== lanthorn")) << "the first run's lines are kept";

  struct Line {
    const char* pattern;  // after "HH:MM:SS.mmm "
  };
  for (const Line& l :
       {Line{R"(frame \d+ log: printed\t1\tnil)"}, Line{R"(frame \d+ warning: careful)"},
        Line{R"(frame \d+ error: Main_Update: Helpers:4: attempt to index field 'field' \(a nil value\))"},
        Line{R"(frame \d+ log: 运行lua：Main)"}, Line{R"(frame \d+ lanthorn: update: off \(packaged content\))"},
        Line{R"(frame \d+ lanthorn: \d+ frames, [0-9.]+ s, scripts running)"}}) {
    // A pattern has to fill a whole line: the line start is matched as the start of the text or a
    // newline, and the closing newline rejects trailing text. The time prefix is added here so
    // that the table lists just what differs.
    const std::regex re(std::string(R"((^|\n)\d\d:\d\d:\d\d\.\d{3} )") + l.pattern + "\n");
    EXPECT_TRUE(std::regex_search(text, re)) << l.pattern << "\n" << text;
  }
  // The traceback lines start right after the newline with their indent, so they carry no time,
  // frame or level of their own.
  EXPECT_NE(text.find("error: Main_Update: Helpers:4: attempt to index field 'field' (a nil value)\n"
                      "    stack traceback:\n        Helpers:4: in function 'Broken'\n"),
            std::string::npos)
      << "the traceback follows its line\n"
      << text;
  EXPECT_EQ(Occurrences(text, "warning: careful"), 2u);

  // A start refused for a bad setting says why in the file too.
  RunResult refused = Lanthorn(Args({"--log", log, "--set", "scramble=999"}));
  EXPECT_EQ(refused.code, 2);
  // The file is appended to, so cutting off the length read before leaves exactly what the refused
  // start wrote: its marker, then the reason.
  const std::string after = ReadFile(log).substr(text.size());
  EXPECT_EQ(after.rfind("==== lanthorn", 0), 0u) << after;
  EXPECT_NE(after.find(" lanthorn: setting scramble must be one byte (0..255), got 999\n"), std::string::npos) << after;
}

TEST_F(RunTest, PrintKeepsItsPlaceAmongTheLogLines) {
  MainUpdate(R"(if n <= 3 then
    print("print " .. n)
    Debug.Log("log " .. n)
    print()
    print(true, 2.5, {1} ~= nil)
  end)",
             4);
  RunResult r = Lanthorn(Args());
  ASSERT_EQ(r.code, 0) << r.err;
  // Each of the first three frames gives four lines: the print, the log, an empty line from
  // print() and the tab-separated values, where {1} ~= nil prints as true. An exact match over all
  // three frames fails if either kind of line is buffered apart from the other.
  EXPECT_NE(r.err.find("print 1\nlog 1\n\ntrue\t2.5\ttrue\nprint 2\nlog 2\n\ntrue\t2.5\ttrue\nprint 3\nlog 3\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("print 1"), std::string::npos) << "print no longer goes to stdout\n" << r.out;
}

TEST_F(RunTest, RepeatedLinesCollapseOnTheConsoleAndInTheLogFile) {
  // Frames 1-50 fail the same way, 51 logs something else, 52-61 fail again to the end.
  MainUpdate(R"(if n == 51 then Debug.Log("something else") elseif n < 62 then Helpers.Broken() end)", 62);
  const std::string log = (dir_ / "run.log").string();
  RunResult r = Lanthorn(Args({"--log", log}));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string error = "Main_Update: Helpers:4: attempt to index field 'field' (a nil value)";
  const std::string fileText = ReadFile(log);
  for (const std::string& where : {std::string("console"), std::string("log file")}) {
    SCOPED_TRACE(where);
    const std::string* text = where == "console" ? &r.err : &fileText;
    // Two series of failures leave two error lines, and the traceback is folded together with its
    // message, so it too appears twice.
    EXPECT_EQ(Occurrences(*text, error), 2u) << *text;
    EXPECT_EQ(Occurrences(*text, "stack traceback:"), 2u) << *text;
    // The first series has 50 equal failures: one is written out and 49 are counted. Frames 52 to
    // 61 make 10, so the second count is 9, and frame 62 quits without failing.
    const size_t first = text->find("\u2026 repeated 49 times\n");
    const size_t other = text->find("something else\n");
    const size_t last = text->find("\u2026 repeated 9 times\n");
    ASSERT_NE(first, std::string::npos) << *text;
    ASSERT_NE(last, std::string::npos) << "the count is written at exit\n" << *text;
    // The middle line needs no check of its own: if it were absent, its position would be npos,
    // the largest value, and the second comparison would fail.
    EXPECT_LT(first, other);
    EXPECT_LT(other, last);
  }
  EXPECT_EQ(r.err.find("repeated 49 times\n[error]"), std::string::npos);
}

TEST_F(RunTest, ExitStatuses) {
  struct Case {
    const char* name;
    const char* body;  // Main_Update's body
    std::vector<std::string> flags;
    int code;
    const char* summary;  // on stdout ("" for nothing to check)
    const char* says;     // on stderr ("" for nothing to check)
  };
  // Cases that do not end earlier reach the Quit() of frame 10, which gives status 0. The n >= 3
  // case also fails on frame 10, before that line, so there the policy has to end the run.
  // Quit(300) raises an error instead of quitting, so that run goes on to frame 10 as well.
  const Case cases[] = {
      {"an error without the policy", "if n == 3 then Helpers.Broken() end", {}, 0, "scripts running", ""},
      {"the first error ends the run after its frame",
       "if n >= 3 then Helpers.Broken() end",
       {"--fail-on-error"},
       3,
       "",
       "a script error ends the run (--fail-on-error)"},
      {"a logged script error counts",
       "if n == 2 then Debug.LogError('bad state') end",
       {"--fail-on-error"},
       3,
       "",
       "[error] bad state"},
      {"no error, the policy changes nothing", "", {"--fail-on-error"}, 0, "scripts running", ""},
      {"the script chooses", "if n == 4 then Application.Quit(7) end", {}, 7, "", ""},
      {"Quit without a code", "if n == 4 then Application.Quit() end", {}, 0, "", ""},
      {"an error outranks the status of the same frame",
       "if n == 4 then Application.Quit(0); Helpers.Broken() end",
       {"--fail-on-error"},
       3,
       "",
       ""},
      {"an exit status out of range is the script's error",
       "if n == 2 then Application.Quit(300) end",
       {},
       0,
       "scripts running",
       "the exit status must be 0 to 255, got 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainUpdate(c.body);
    RunResult r = Lanthorn(Args(c.flags));
    EXPECT_EQ(r.code, c.code) << r.err;
    if (*c.summary) {
      EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
    if (*c.says) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
  // The frame of the error finishes: the Update after the failing Main_Update still runs.
  MainUpdate("if n == 3 then Helpers.Broken() end");
  // The frame number makes each line different, so the collapsing of repeats cannot hide a further
  // frame from the count below.
  Script("SceneManager.lua", "return { Update = function() Debug.Log('scene update ' .. Time.frameCount) end }");
  RunResult r = Lanthorn(Args({"--fail-on-error"}));
  EXPECT_EQ(r.code, 3);
  const size_t error = r.err.find("[error] Main_Update");
  ASSERT_NE(error, std::string::npos) << r.err;
  // Earlier frames logged their own scene updates, so the count starts at the error. The one line
  // left is the Update of the failing frame.
  const std::string after = r.err.substr(error);
  EXPECT_NE(after.find("scene update"), std::string::npos) << "the frame finished\n" << r.err;
  EXPECT_EQ(Occurrences(after, "scene update"), 1u) << "and no further frame ran\n" << r.err;

  // Without Main.lua the scripts cannot take over, and reaching the frame limit in that state
  // gives status 1 instead of 0.
  std::filesystem::remove(scripts() / "Main.lua");
  RunResult none = Lanthorn(Common() + std::vector<std::string>{"--frames", "3"});
  EXPECT_EQ(none.code, 1) << none.err;
  EXPECT_NE(none.out.find("never took over"), std::string::npos) << none.out;
}

TEST_F(RunTest, AScriptFolderAloneRunsWithoutTheUpdate) {
  MainUpdate("if n == 1 then Debug.Log('main runs') end", 3);
  // The arguments are spelled out to leave out --fps, and no option turns the update off: the
  // positional folder alone must do that.
  RunResult r = Lanthorn({scripts().string(), "--persistent", persistent().string(), "--frames", "5000"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("main runs"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("lanthorn: update: off (packaged content)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("127.0.0.1:8000"), std::string::npos) << "no version server was asked\n" << r.err;
}

TEST_F(RunTest, OptionAndSettingMistakesAreRefusedInWords) {
  const std::string missing = (dir_ / "missing").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Every entry needs at least two arguments, since the loop shows args[0] and args[1]. The
  // --scripts entry is refused because Common() already names the folder as the positional DIR.
  const Case cases[] = {
      {{"--frames", "0"}, "--frames: expected a whole number of 1 or more, got \"0\""},
      {{"--frames", "ten"}, "--frames: expected a whole number of 1 or more, got \"ten\""},
      {{"--seconds", "-1"}, "--seconds: expected a number of seconds above 0"},
      {{"--fps", "-1"}, "--fps: expected a whole number from 0 to 10000, got \"-1\""},
      {{"--fixed-delta", "0"}, "--fixed-delta: expected a number of seconds above 0 and at most 60, got \"0\""},
      {{"--fixed-delta", "61"}, "--fixed-delta: expected a number of seconds above 0 and at most 60"},
      {{"--fixed-delta", "nan"}, "--fixed-delta: expected a number of seconds"},
      {{"--packaged", missing}, "--packaged: no folder"},
      {{"--scripts", missing}, "--scripts: no folder"},
      {{"--config", missing}, "--config: no file"},
      {{"--screen", "12by7"}, "expected WxH"},
      {{"--set", "novalue"}, "--set: expected KEY=VALUE"},
      {{"--set", "scramble=999"}, "setting scramble must be one byte (0..255), got 999"},
      {{"--set", "speed_check=maybe"}, "speed_check"},
      {{"--set", "web_timeout_ms=-5"}, "setting web_timeout_ms: must not be negative"},
      {{"--set", "android_activity_file=" + missing}, "setting android_activity_file: no file"},
      {{"--log", (dir_ / "no" / "such" / "dir.log").string()}, "--log: cannot open"},
      {{"--scripts", "."}, "give the script folder once"},
  };
  for (const Case& c : cases) {
    RunResult r = Lanthorn(Common() + c.args);
    const std::string shown = c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.code, 2) << shown << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(r.err.find("1797693"), std::string::npos) << shown << "\n" << r.err;
    // The closing summary on stdout contains " frames, ", so its absence shows that the run
    // stopped before the frame loop reported anything.
    EXPECT_EQ(r.out.find(" frames, "), std::string::npos) << "refused before the first frame: " << shown;
  }
  // Common() is left out here because it would supply a folder that exists; the positional
  // argument itself is under test.
  RunResult dir = Lanthorn({missing});
  EXPECT_EQ(dir.code, 2);
  EXPECT_NE(dir.err.find("no folder"), std::string::npos) << dir.err;
}

TEST_F(RunTest, AnUnknownSettingIsAWarningNamingTheNearestKey) {
  MainUpdate("", 2);
  RunResult r = Lanthorn(Args({"--set", "scrambel=9", "--set", "web_timeout=5", "--set", "zzzzzzzzzzzzzz=1"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[warning] setting scrambel is not a key the host reads; did you mean scramble?"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("setting web_timeout is not a key the host reads; did you mean web_timeout_ms?"),
            std::string::npos)
      << r.err;
  // The newline directly after "reads" is what proves that no suggestion follows.
  EXPECT_NE(r.err.find("[warning] setting zzzzzzzzzzzzzz is not a key the host reads\n"), std::string::npos)
      << "no suggestion for a key like no other\n"
      << r.err;
}

TEST_F(RunTest, VersionAndHelp) {
  RunResult v = Lanthorn({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_TRUE(std::regex_search(v.out, std::regex(R"(^lanthorn \d+\.\d+\.\d+\n$)"))) << v.out;
  RunResult h = Lanthorn({"--help"});
  EXPECT_EQ(h.code, 0);
  for (const char* what : {"[DIR]", "--log FILE", "--fail-on-error", "--fixed-delta S", "[default: 1280x720]",
                           "Examples:", "Exit status:", "  3  --fail-on-error", "Application.Quit(N)"})
    EXPECT_NE(h.out.find(what), std::string::npos) << what << "\n" << h.out;
}

// A 60-second expiry in game time, checked in a few hundred frames that take no wall time.
TEST_F(RunTest, FixedDeltaAdvancesGameTimeByExactlyTheDeltaEachFrame) {
  // start and startFrame are Lua globals, so they keep their values between calls. Multiples of
  // 0.5 are exact in binary floating point, so comparing with ~= is sound and 60 s is reached
  // after exactly 60 / 0.5 = 120 frames, well before the quit at frame 1000.
  MainUpdate(R"(if not start then start, startFrame = Time.time, Time.frameCount end
  if Time.deltaTime ~= 0.5 or Time.unscaledDeltaTime ~= 0.5 then print("delta " .. Time.deltaTime) end
  if Time.time - start >= 60 then
    print(string.format("expired after %d frames at %.3f s", Time.frameCount - startFrame, Time.time - start))
    Application.Quit(0)
  end)",
             1000);
  RunResult r = Lanthorn(Common() + std::vector<std::string>{"--fixed-delta", "0.5", "--frames", "100000"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("expired after 120 frames at 60.000 s"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("delta "), std::string::npos) << "every frame got exactly the delta\n" << r.err;

  // The host's timer list runs on the same game time: a 60-second timer fires after 120 frames.
  Script("Main.lua", R"(local start
function Main_Update()
  if start then return end
  start = Time.frameCount
  local t = Premier.Instance:GetTimerManager():Add()
  t.times_ = 1
  t:SetDuration(60)
  t.eOnTimer:Add(function()
    print(string.format("timer fired after %d frames", Time.frameCount - start))
    Application.Quit(0)
  end)
end
)");
  // This Main.lua has no frame count to quit on; the timer's callback ends the run, and --frames
  // bounds it if the timer does not fire.
  RunResult timer = Lanthorn(Common() + std::vector<std::string>{"--fixed-delta", "0.5", "--frames", "100000"});
  EXPECT_EQ(timer.code, 0) << timer.err;
  EXPECT_NE(timer.err.find("timer fired after 120 frames\n"), std::string::npos) << timer.err;

  // Larger than the stalled-frame cap of a third of a second, and the --seconds limit counts it.
  MainUpdate("", 1000);
  Script("SceneManager.lua", "return {}");
  // Ten frames of 2 s make the 20 s limit. If the delta were cut to a third of a second, the same
  // limit would take about 60 frames.
  RunResult big = Lanthorn(Common() + std::vector<std::string>{"--fixed-delta", "2", "--seconds", "20"});
  EXPECT_EQ(big.code, 0) << big.err;
  EXPECT_NE(big.out.find("lanthorn: 10 frames, 20.00 s"), std::string::npos) << big.out;
}

TEST_F(RunTest, SigtermEndsARunningGame) {
  // The quit frame is too far off to be reached and no frame limit is passed, so the signal is
  // what ends the run.
  MainUpdate("if n == 5 then Debug.Log('ready for the signal') end", 1 << 30);
  // Waiting for the script's line makes sure the game is running before it is signalled. The wait
  // gives up after about 20 s (2000 times 10 ms) and signals anyway; the time limit of Lanthorn
  // starts once this callback returns.
  RunResult r = Lanthorn(Common(), [](pid_t pid, const fs::path& err) {
    for (int i = 0; i < 2000 && ReadFile(err).find("ready for the signal") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGTERM);
  });
  // A process killed by the signal itself would leave the code at -1, so 0 means that lanthorn
  // handled SIGTERM and exited normally.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("scripts running"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace lt::testing
