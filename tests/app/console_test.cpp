// --console: Lua chunks from standard input run in the running game, between its frames.
#include <gtest/gtest.h>

#include "tests/app/live_run.h"

namespace lt::testing {
namespace {

class ConsoleTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Script("Main.lua", R"(
      frames = 0
      function Main_Update()
        frames = frames + 1
        if Marker ~= Seen then
          Seen = Marker
          Debug.Log("main saw " .. tostring(Marker))
        end
      end
    )");
    Script("SceneManager.lua", "return {}");
  }
};

// Everything written before the run starts: the chunks wait for the runtime, then run in
// order, each printing its results or its error with the traceback.
TEST_F(ConsoleTest, ChunksRunInTheGameStateAndPrintResultsOrErrors) {
  struct Case {
    const char* input;
    const char* prints;
  };
  const Case cases[] = {
      {"1+1", "2\n"},                                     // an expression prints its value
      {"frames > 0", "true\n"},                           // the game's own globals
      {"GameObject.Find('GameLogic') ~= nil", "true\n"},  // and its scene
      {"1, nil, 'a'", "1\tnil\ta\n"},                     // several results, tab separated
      {"answer = 6 * 7", ""},                             // a statement prints nothing...
      {"'answer ' .. answer", "answer 42\n"},             // ...but its effect stays
      {"function twice(x)\n  return x * 2\nend\ntwice(21) .. ' twice'", "42 twice\n"},  // a block
      {"error('boom')", "console:1: boom\n  stack traceback:"},
      {"function g() local t = nil; return t.x end\ng()", "in function 'g'"},  // the line is a chunk of its own
      {"local t = {\n  a = 1,\n", "'<eof>'"},  // a block that never closes: the empty line ends it
      {"'after the errors'", "after the errors\n"},
  };
  std::string input;
  for (const Case& c : cases) input += std::string(c.input) + "\n\n";
  input += "Application.Quit()\n";
  { std::ofstream(dir_ / "input.txt") << input; }
  LiveRun run(Args({"--console", "--fps", "0", "--frames", "100000"}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Send(input));
  run.CloseInput();
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  const std::string out = run.Output();
  size_t from = 0;
  for (const Case& c : cases) {
    if (!*c.prints) continue;
    const size_t at = out.find(c.prints, from);
    EXPECT_NE(at, std::string::npos) << "input:\n"
                                     << c.input << "\nexpected, in order:\n"
                                     << c.prints << "\noutput:\n"
                                     << out;
    if (at != std::string::npos) from = at;
  }
  EXPECT_EQ(out.find("100000 frames"), std::string::npos) << "Application.Quit() from the console ended the run";
}

// A running client driven by another program: the game keeps stepping frames while the
// console waits for input, and each chunk takes effect between two frames.
TEST_F(ConsoleTest, DrivesARunningClientThroughAPipe) {
  LiveRun run(Args({"--console", "--fps", "60", "--seconds", "60"}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Send("'first ' .. frames\n"));
  ASSERT_TRUE(run.WaitFor("first ")) << run.Output();
  ASSERT_TRUE(run.Send("Marker = 'red'\n"));
  ASSERT_TRUE(run.WaitFor("main saw red")) << run.Output();
  ASSERT_TRUE(run.Send("Marker = 'blue'\n'second ' .. frames\n"));
  ASSERT_TRUE(run.WaitFor("main saw blue")) << run.Output();
  ASSERT_TRUE(run.WaitFor("second ")) << run.Output();
  const std::string out = run.Output();
  const long first = std::atol(out.c_str() + out.find("first ") + 6);
  const long second = std::atol(out.c_str() + out.find("second ") + 7);
  EXPECT_GT(second, first) << "frames ran while the console had no input\n" << out;
  ASSERT_TRUE(run.Send("Application.Quit()\n"));
  EXPECT_EQ(run.Wait(), 0) << run.Output();
}

// With --log the session is kept in the log file: what was typed and what it printed.
TEST_F(ConsoleTest, TheLogFileKeepsTheSession) {
  const fs::path log = dir_ / "run.log";
  LiveRun run(Args({"--console", "--fps", "0", "--frames", "100000", "--log", log.string()}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  run.Send("function sq(x)\n  return x * x\nend\nsq(12)\nApplication.Quit()\n");
  run.CloseInput();
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  const std::string text = ReadFile(log);
  // Each entry is a line of the log (time and frame first); a block's further lines follow it.
  EXPECT_NE(text.find(" > function sq(x)\n>>   return x * x\n>> end\n"), std::string::npos) << text;
  const size_t typed = text.find(" > sq(12)\n");
  ASSERT_NE(typed, std::string::npos) << text;
  const size_t start = typed + 10, end = text.find('\n', start);
  const std::string printed = text.substr(start, end - start);  // "16:35:16.342 frame 5 144"
  EXPECT_EQ(printed.substr(printed.rfind(' ') + 1), "144") << text.substr(typed);
}

// The end of input stops the console, not the game.
TEST_F(ConsoleTest, EndOfInputLeavesTheGameRunning) {
  LiveRun run(Args({"--console", "--fps", "0", "--frames", "50"}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  run.Send("'last ' .. 'words'");  // no newline: the end of input ends the line
  run.CloseInput();
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  EXPECT_NE(run.Output().find("last words\n"), std::string::npos) << run.Output();
  EXPECT_NE(run.Output().find("lanthorn: 50 frames"), std::string::npos) << run.Output();
}

}  // namespace
}  // namespace lt::testing
