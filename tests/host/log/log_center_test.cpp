// The log centre: trace selection, the engine log subscription, direct pushes that bypass the
// console, and the console trace's write-back without looping.
#include "host/log/log_center.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/gui/gui.h"
#include "host/log/log_screen_trace.h"
#include "tests/host/log/console_capture.h"

namespace lt {
namespace {

using testing::ConsoleCapture;
using testing::ConsoleLine;

// console_ is built before SetUp and destroyed after TearDown, so the log centre is created and
// released while the capture holds the console sink. Screen and GUI state are global, hence the
// saved copy and the GUI::BeginFrame calls at both ends.
class LogCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Screen::State();
    Screen::SetResolution(1280, 720);
    GUI::BeginFrame();
    LogCenter::SetFileDirectory("");
    LogCenter::Create();
  }
  void TearDown() override {
    LogCenter::Release();
    Screen::State() = saved_;
    GUI::BeginFrame();
  }
  // Gives null both when no trace is open and when the open one is of another kind.
  LogScreenTrace* CurrentScreenTrace() { return dynamic_cast<LogScreenTrace*>(LogCenter::CurrentTrace()); }
  // Returns a copy of the queue, so later pushes don't alter it. An empty result may also mean
  // there is no screen trace, which is why the tests assert that OpenTrace succeeded first.
  std::vector<LogTraceNode> Queued() {
    auto* s = CurrentScreenTrace();
    if (!s) return {};
    return {s->Queue().begin(), s->Queue().end()};
  }

  ScreenState saved_;
  ConsoleCapture console_;
};

// Reduces nodes to level and text so that a whole queue can be compared in one expectation; the
// level widens to int and prints as a number.
std::vector<std::pair<int, std::string>> Pairs(const std::vector<LogTraceNode>& nodes) {
  std::vector<std::pair<int, std::string>> out;
  for (auto& n : nodes) out.emplace_back(n.type, n.msg);
  return out;
}

TEST_F(LogCenterTest, WithoutATraceLinesAreDroppedSilently) {
  EXPECT_FALSE(LogCenter::IsOpen());
  LogCenter::Log("l");
  LogCenter::LogWarning("w");
  LogCenter::LogError("e");
  LogCenter::Tick();
  LogCenter::Draw();
  EXPECT_TRUE(console_.lines.empty());
  EXPECT_TRUE(GUI::DrawList().empty());
}

TEST_F(LogCenterTest, DirectPushesReachTheTraceButNotTheConsole) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  EXPECT_TRUE(LogCenter::IsOpen());
  LogCenter::Log("l");
  LogCenter::LogWarning("w");
  LogCenter::LogError("e");
  LogCenter::Push(4, "x");
  // The named calls map to fixed levels, 3 for Log, 2 for LogWarning and 0 for LogError, while
  // Push keeps the number it is given.
  EXPECT_EQ(Pairs(Queued()), (std::vector<std::pair<int, std::string>>{{3, "l"}, {2, "w"}, {0, "e"}, {4, "x"}}));
  EXPECT_TRUE(console_.lines.empty());

  LogCenter::Draw();
  // Asserted rather than expected, since the next line indexes the list.
  ASSERT_EQ(GUI::DrawList().size(), 4u);
  EXPECT_EQ(GUI::DrawList()[2].text, "e");
}

TEST_F(LogCenterTest, EngineConsoleLinesReachTheTraceWithTheirLevels) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  Debug::Log("info");
  Debug::LogWarning("careful");
  Debug::LogError("broken\nsecond", "stack text");
  Debug::LogException("thrown");
  // Four calls give five nodes: the error's message is split at its line feed and both halves keep
  // level 0. Its stack text adds no node.
  EXPECT_EQ(Pairs(Queued()), (std::vector<std::pair<int, std::string>>{
                                 {3, "info"}, {2, "careful"}, {0, "broken"}, {0, "second"}, {4, "thrown"}}));
  EXPECT_EQ(console_.lines.size(), 4u);  // the console still has them
}

TEST_F(LogCenterTest, CreatingTwiceSubscribesOnce) {
  // SetUp has already called Create, so this is the second call. A second subscription would queue
  // the line twice.
  LogCenter::Create();
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  Debug::Log("once");
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(LogCenterTest, CloseKeepsTheSubscriptionAndReleaseEndsIt) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  LogCenter::Close();
  EXPECT_FALSE(LogCenter::IsOpen());
  EXPECT_EQ(LogCenter::CurrentTrace(), nullptr);

  // Opened again without another Create, so the line below can only arrive through the
  // subscription that outlived Close.
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  Debug::Log("after close");
  EXPECT_EQ(Queued().size(), 1u);

  // TearDown calls Release once more after this, so releasing twice has to be harmless.
  LogCenter::Release();
  EXPECT_FALSE(LogCenter::IsOpen());
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));  // a trace without the subscription
  Debug::Log("after release");
  EXPECT_TRUE(Queued().empty());
  LogCenter::Log("direct");
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(LogCenterTest, OpeningReplacesTheCurrentTrace) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Control));
  // Type is enough to tell the traces apart here; the old trace must not be used after a
  // successful opening, as it has been replaced.
  EXPECT_EQ(LogCenter::CurrentTrace()->Type(), LogTraceType::Control);
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  EXPECT_EQ(LogCenter::CurrentTrace()->Type(), LogTraceType::Screen);
  EXPECT_TRUE(Queued().empty());  // a fresh trace
}

TEST_F(LogCenterTest, AKindThatIsNotATraceIsRefusedWithoutChange) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  // Comparing the pointer later shows that the same trace object stayed in place, not merely one
  // of the same kind.
  LogTrace* before = LogCenter::CurrentTrace();
  for (int kind : {-1, 3, 7, -100}) {
    // Names the kind being tried in a failure message, as the loop shares its expectations.
    SCOPED_TRACE(kind);
    EXPECT_FALSE(LogCenter::OpenTrace(static_cast<LogTraceType>(kind)));
    EXPECT_EQ(LogCenter::CurrentTrace(), before);
  }
  EXPECT_TRUE(console_.lines.empty());  // refused without a message
}

TEST_F(LogCenterTest, AFailedInitKeepsThePreviousTraceAndSaysSo) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Screen));
  LogTrace* before = LogCenter::CurrentTrace();
  LogCenter::SetFileDirectory("");  // a file trace without a directory cannot start
  EXPECT_FALSE(LogCenter::OpenTrace(LogTraceType::File));
  // The new trace has to be initialised before the old one is given up; otherwise a failed start
  // would leave nothing to receive the error line.
  EXPECT_EQ(LogCenter::CurrentTrace(), before);
  EXPECT_EQ(console_.lines, (std::vector<ConsoleLine>{{LogType::Error, "LogCenter::OpenTrace init error, type=File"}}));
  // The error line went through the console, so the surviving trace shows it.
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].msg, "LogCenter::OpenTrace init error, type=File");
}

TEST_F(LogCenterTest, TheConsoleTraceWritesBackEachLineOnceWithoutLooping) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Control));

  // Direct pushes appear on the console once, at their level.
  LogCenter::Log("l");
  LogCenter::LogWarning("w");
  LogCenter::LogError("e");
  LogCenter::Push(1, "assert");
  LogCenter::Push(4, "exception");
  // The pushes at levels 1 and 4 leave nothing on the console, so five pushes give three lines.
  EXPECT_EQ(console_.lines,
            (std::vector<ConsoleLine>{{LogType::Log, "l"}, {LogType::Warning, "w"}, {LogType::Error, "e"}}));

  // A console line comes back through the subscription and is written back once: the
  // original plus one copy, never more.
  console_.lines.clear();
  Debug::LogWarning("engine");
  EXPECT_EQ(console_.lines, (std::vector<ConsoleLine>{{LogType::Warning, "engine"}, {LogType::Warning, "engine"}}));

  console_.lines.clear();
  Debug::LogException("boom");
  // Only the original appears: level 4 is not written back, just as with the direct push above.
  EXPECT_EQ(console_.lines, (std::vector<ConsoleLine>{{LogType::Exception, "boom"}}));
}

}  // namespace
}  // namespace lt
