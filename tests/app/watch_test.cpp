// --watch: a changed script of the --scripts folder is run again in the running game.
#include <gtest/gtest.h>

#include "tests/app/live_run.h"

namespace lt::testing {
namespace {

class WatchTest : public TempFolderTest {
 protected:
  // Main keeps the module it required in a local: only an in-place update reaches it.
  void WriteMain(const char* version) {
    Script("Main.lua", std::string(R"(
      local Mod = require("Mod")
      local Panel = require("ui.Panel")
      local n = 0
      function MainVersion() return ")") +
                           version + R"(" end
      function Main_Update()
        n = n + 1
        if n % 20 == 0 then Debug.Log("tick main=" .. MainVersion() .. " mod=" .. Mod.Version() .. " count=" .. Mod.count .. " panel=" .. Panel.Name()) end
      end
    )");
  }
  void WriteMod(const char* version) {
    Script("Mod.lua", std::string("local M = {count = 0}\nfunction M.Version() M.count = M.count + 1; return \"") +
                          version + "\" end\nreturn M\n");
  }
  void WritePanel(const char* version) {
    Script("ui/Panel.lua", std::string("local P = {}\nfunction P.Name() return \"") + version + "\" end\nreturn P\n");
  }
  void WriteScene(const char* version) {
    Script("SceneManager.lua",
           std::string("local t = {}\nfunction t.Awake() Debug.Log(\"scene awake ") + version + "\") end\nreturn t\n");
  }
};

TEST_F(WatchTest, ChangedFilesReloadAndBrokenTextKeepsTheOldCode) {
  WriteMain("m1");
  WriteMod("a1");
  WriteScene("s1");
  WritePanel("p1");
  LiveRun run(Args({"--watch", "--fps", "60", "--seconds", "90"}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("tick main=m1 mod=a1")) << run.Output();
  EXPECT_NE(run.Output().find("scene awake s1"), std::string::npos) << run.Output();

  struct Case {
    const char* what;
    std::function<void()> edit;
    const char* logs;   // the reload line
    const char* shows;  // what the game does afterwards
    bool after_line;    // `shows` comes after the reload line (not while reloading)
  };
  const Case cases[] = {
      // A file run for its globals: the new function replaces the old one.
      {"main", [&] { WriteMain("m2"); }, "lanthorn: reloaded Main.lua", "tick main=m2", true},
      // A module: the table Main holds is the one updated (its fields replaced in place).
      {"module", [&] { WriteMod("a2"); }, "lanthorn: reloaded Mod.lua (module table updated in place)", "mod=a2", true},
      // A module in a subfolder, required by its dotted name.
      {"nested module", [&] { WritePanel("p2"); }, "lanthorn: reloaded ui/Panel.lua (module table updated in place)",
       "panel=p2", true},
      // A script behaviour's file: the behaviour runs it again and its new table wakes up.
      {"behaviour", [&] { WriteScene("s2"); }, "lanthorn: reloaded SceneManager.lua (1 script behaviour)",
       "scene awake s2", false},
      // Broken text: refused with the file's name, the old code goes on.
      {"syntax error", [&] { Script("Main.lua", "function Main_Update(\n"); },
       "lanthorn: reload of Main.lua failed, the old code keeps running: ", "tick main=m2", true},
      {"fixed again", [&] { WriteMain("m3"); }, "lanthorn: reloaded Main.lua", "tick main=m3", true},
  };
  for (const Case& c : cases) {
    const std::string before = run.Output();
    const size_t reloads = Occurrences(before, c.logs);
    c.edit();
    ASSERT_TRUE(run.WaitFor(c.logs, reloads + 1)) << c.what << "\n" << run.Output();
    size_t from = before.size();
    if (c.after_line) {
      const std::string now = run.Output();
      for (size_t i = 0; i <= reloads; ++i) from = now.find(c.logs, i ? from + 1 : 0);
    }
    ASSERT_TRUE(run.WaitFor(c.shows, 1, from)) << c.what << "\n" << run.Output();
  }
  // The module kept its state: the first count after its reload follows the last one before.
  {
    const std::string out = run.Output();
    const size_t line = out.find("lanthorn: reloaded Mod.lua");
    const size_t before = out.rfind("count=", line), after = out.find("count=", line);
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_EQ(std::atoi(out.c_str() + after + 6), std::atoi(out.c_str() + before + 6) + 1) << out;
  }
  // The broken text named where it broke.
  EXPECT_NE(run.Output().find("Main.lua failed, the old code keeps running: Main:2:"), std::string::npos)
      << run.Output();
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.Wait(), 0) << run.Output();
}

TEST_F(WatchTest, NeedsAScriptFolder) {
  LiveRun run({"--watch", "--no-update", "--frames", "1"}, dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_NE(run.Output().find("--watch"), std::string::npos) << run.Output();
}

}  // namespace
}  // namespace lt::testing
