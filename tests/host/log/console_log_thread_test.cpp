// The console writer shared by the frame thread and the network and decoder threads: with a
// log file open, every line of every thread arrives whole, lines of other threads carry no
// frame number, and collapsed repeats add up to the lines written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/log.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

// Every test runs against the real console writer and its own temporary directory. SetUp swaps the
// current sink for the writer and keeps the old one in previous_, and TearDown puts it back, so
// the tests leave the process-wide console as they found it.
class ConsoleLogThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing X characters in place, so it needs this mutable string
    // rather than a literal.
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-console-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The calling thread is registered as the frame thread; that is why its lines are expected
    // with a number and those of std::thread with a dash.
    Debug::SetFrameThread();
    previous_ = Debug::SetConsoleSink(nullptr);  // the console writer itself
  }
  void TearDown() override {
    Debug::CloseLogFile();
    Debug::SetConsoleSink(std::move(previous_));
    fs::remove_all(dir_);
  }
  std::string Read() {
    std::ifstream in(dir_ / "run.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
  ConsoleSink previous_;
};

TEST_F(ConsoleLogThreadTest, LinesOfEveryThreadArriveWholeAndOnlyFrameLinesCarryAFrame) {
  std::string why;
  ASSERT_TRUE(Debug::OpenLogFile((dir_ / "run.log").string(), "==== start ====", why)) << why;
  constexpr int kLines = 300;
  std::thread other([] {
    for (int i = 0; i < kLines; ++i) Debug::LogWarning("background line " + std::to_string(i));
  });
  for (int i = 0; i < kLines; ++i) Debug::Log("frame line " + std::to_string(i));
  other.join();
  Debug::CloseLogFile();
  const std::string text = Read();
  EXPECT_EQ(text.rfind("==== start ====\n", 0), 0u);
  int frameLines = 0, backgroundLines = 0;
  // Starts after the first line feed, so the start line is not matched against the log patterns.
  std::istringstream lines(text.substr(text.find('\n') + 1));
  const std::regex frame(R"(\d\d:\d\d:\d\d\.\d{3} frame \d+ log: frame line \d+)");
  const std::regex background(R"(\d\d:\d\d:\d\d\.\d{3} frame - warning: background line \d+)");
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, frame))
      ++frameLines;
    else if (std::regex_match(line, background))
      ++backgroundLines;
    else
      ADD_FAILURE() << "a torn or unexpected line: " << line;
  }
  EXPECT_EQ(frameLines, kLines);
  EXPECT_EQ(backgroundLines, kLines);
}

TEST_F(ConsoleLogThreadTest, RepeatsFromTwoThreadsAddUpToTheLinesWritten) {
  std::string why;
  ASSERT_TRUE(Debug::OpenLogFile((dir_ / "run.log").string(), "==== start ====", why)) << why;
  constexpr int kLines = 500;
  std::thread other([] {
    for (int i = 0; i < kLines; ++i) Debug::LogError("the same failure", "stack traceback:\n\tx:1: in main chunk");
  });
  for (int i = 0; i < kLines; ++i) Debug::LogError("the same failure", "stack traceback:\n\tx:1: in main chunk");
  other.join();
  Debug::CloseLogFile();  // writes the count still held back
  const std::string text = Read();
  long long written = 0;
  size_t shown = 0;
  // Counts the error lines written out in full; searching on from at + 1 steps past the match just
  // found.
  for (size_t at = text.find("error: the same failure\n"); at != std::string::npos;
       at = text.find("error: the same failure\n", at + 1))
    ++shown;
  const std::regex repeated("\u2026 repeated (\\d+) times?\n");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), repeated); it != std::sregex_iterator(); ++it)
    written += std::stoll((*it)[1]);
  EXPECT_GE(shown, 1u);
  // How the two threads interleave decides how many lines are shown and how many are folded, so
  // only the sum is fixed: 3 shown lines with repeat counts adding up to 997 would pass, as 500
  // calls from each of two threads make 1000.
  EXPECT_EQ(static_cast<long long>(shown) + written, 2 * kLines) << text.substr(0, 2000);
  // The first indented stack must start exactly four characters before the first traceback text,
  // which rules out an earlier copy without the indent.
  EXPECT_EQ(text.find("    stack traceback:\n        x:1: in main chunk\n"), text.find("stack traceback:") - 4)
      << "the stack sits indented under its line";
}

}  // namespace
}  // namespace lt
