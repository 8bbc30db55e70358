// docs/tutorial.md is run as written: its blocks, in order, by their info strings:
//   ```lua file=PATH   the file is written (while a live run goes on: edited under it)
//   ```sh              the commands run to their end (sh, in the tutorial's folder, with the
//                      build's executables first on PATH)
//   ```sh server       the dev server is started in the background
//   ```sh live         the command starts and keeps running
//   ```lua console     the lines are typed at the live run
//   ```text expect     each line must appear, in order, in the output of the last command
//                      (of a live run: appear within a bounded wait)
// The dev server's port is the kernel's choice: the tutorial's "7000" is replaced by the port
// the server got, wherever a command names it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/app/live_run.h"

namespace lt::testing {
namespace {

struct Block {
  std::string info;  // "lua file=mygame/Main.lua", "sh", "text expect", ...
  std::string text;
  int line = 0;  // where it starts in the tutorial
};

std::vector<Block> Blocks(const std::string& md) {
  std::vector<Block> blocks;
  std::istringstream in(md);
  std::string line;
  bool inside = false;
  int n = 0;
  Block b;
  while (std::getline(in, line)) {
    ++n;
    if (!inside && line.rfind("```", 0) == 0) {
      inside = true;
      b = Block{line.substr(3), {}, n};
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(b);
    } else if (inside) {
      b.text += line + "\n";
    }
  }
  return blocks;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

class TutorialTest : public TempFolderTest {};

TEST_F(TutorialTest, EveryStepRunsAsWritten) {
  const std::string md = ReadFile(fs::path(LANTHORN_SOURCE_DIR) / "docs" / "tutorial.md");
  const std::vector<Block> blocks = Blocks(md);
  ASSERT_GT(blocks.size(), 20u);
  const fs::path work = dir_ / "work";
  fs::create_directories(work);

  std::unique_ptr<LiveRun> server, live, done;
  std::string serverAddress;  // "127.0.0.1:PORT"
  size_t liveFrom = 0;        // expected lines of a live run are looked for from here
  int runs = 0, checked = 0;
  auto command = [&](std::string text) {
    if (!serverAddress.empty()) text = Replace(text, "127.0.0.1:7000", serverAddress);
    return text;
  };
  auto stopLive = [&] {
    if (!live) return;
    ::kill(live->pid(), SIGINT);
    EXPECT_EQ(live->Wait(), 0) << "a live run ends in order on SIGINT\n" << live->Output();
    done = std::move(live);
  };

  for (const Block& b : blocks) {
    SCOPED_TRACE("docs/tutorial.md:" + std::to_string(b.line) + " ```" + b.info);
    if (b.info.rfind("lua file=", 0) == 0) {
      const fs::path file = work / b.info.substr(9);
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary | std::ios::trunc) << b.text;
    } else if (b.info == "sh") {
      stopLive();
      done = std::make_unique<LiveRun>(command(b.text), work, dir_ / ("run" + std::to_string(++runs) + ".txt"));
      ASSERT_TRUE(done->started());
      done->CloseInput();
      EXPECT_NE(done->Wait(std::chrono::seconds(120)), -1) << done->Output();
    } else if (b.info == "sh server") {
      std::string cmd = Replace(b.text, "--game-port 7000", "--game-port 0");
      while (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
      server = std::make_unique<LiveRun>("exec " + cmd + " 2>/dev/null", work, dir_ / "server.txt");
      ASSERT_TRUE(server->started());
      ASSERT_TRUE(server->WaitFor("tcp://")) << server->Output();
      const std::string out = server->Output();
      const size_t at = out.find("tcp://") + 6;
      serverAddress = out.substr(at, out.find('\n', at) - at);
    } else if (b.info == "sh live") {
      stopLive();
      std::string cmd = command(b.text);
      while (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
      live = std::make_unique<LiveRun>("exec " + cmd, work, dir_ / ("run" + std::to_string(++runs) + ".txt"));
      ASSERT_TRUE(live->started());
      liveFrom = 0;
    } else if (b.info == "lua console") {
      ASSERT_TRUE(live) << "a console block needs a live run";
      ASSERT_TRUE(live->Send(b.text + "\n"));
    } else if (b.info == "text expect") {
      std::istringstream lines(b.text);
      std::string want;
      size_t from = 0;
      while (std::getline(lines, want)) {
        if (want.empty()) continue;
        ++checked;
        if (live) {
          // Output still grows: wait for the line after the previous one.
          ASSERT_TRUE(live->WaitFor(want, 1, liveFrom)) << want << "\n" << live->Output();
          liveFrom = live->Output().find(want, liveFrom) + want.size();
        } else {
          ASSERT_TRUE(done) << "an expect block needs a command before it";
          const std::string out = done->Output();
          const size_t at = out.find(want, from);
          ASSERT_NE(at, std::string::npos) << "expected, after the lines before it: " << want << "\n" << out;
          from = at + want.size();
        }
      }
    } else if (b.info.rfind("lua", 0) == 0 || b.info.rfind("sh", 0) == 0 || b.info.rfind("text", 0) == 0) {
      ADD_FAILURE() << "a block the test does not know how to run: ```" << b.info;
    }
  }
  stopLive();
  if (server) {
    ::kill(server->pid(), SIGTERM);
    server->Wait();
  }
  EXPECT_GE(runs, 9);
  EXPECT_GE(checked, 20);
}

}  // namespace
}  // namespace lt::testing
