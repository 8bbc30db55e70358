// The screen trace: row layout from the screen size, level styles, LF splitting, the per-frame
// trimming rule and the labels drawn.
#include "host/log/log_screen_trace.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/gui/gui.h"

namespace lt {
namespace {

// Tests drive one trace by hand through Init, AddLog, Tick and Draw, without the log centre.
// Screen size and draw list are global, so the size is saved and restored and the list is
// restarted around each test.
class ScreenTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Screen::State();
    GUI::BeginFrame();
  }
  void TearDown() override {
    Screen::State() = saved_;
    GUI::BeginFrame();
  }
  // A trace laid out for a screen of the given size.
  void InitFor(int w, int h) {
    // The size must be set before Init, which is when the rows are laid out.
    Screen::SetResolution(w, h);
    ASSERT_TRUE(trace_.Init());
  }
  void Add(LogType t, std::string text) { trace_.AddLog({static_cast<uint8_t>(t), std::move(text)}); }
  std::vector<std::string> QueuedTexts() const {
    std::vector<std::string> out;
    for (auto& n : trace_.Queue()) out.push_back(n.msg);
    return out;
  }

  ScreenState saved_;
  LogScreenTrace trace_;
};

// One screen size with the row count and the top of the first row expected for it.
struct LayoutCase {
  int width, height;
  int rows;
  float firstY;
};

TEST_F(ScreenTraceTest, RowsFillTheMiddleFiveSixthsOfTheScreen) {
  // The rows take five sixths of the height, leaving a twelfth above them. For 1080 that is 900 /
  // 14, cut down to 64 rows, with the first at 1080 / 12 = 90.
  const LayoutCase cases[] = {
      {1920, 1080, 64, 90.0f},        // 899.99996 / 14 = 64.28
      {1280, 720, 42, 60.0f},         // 42.86
      {800, 600, 35, 50.0f},          // 35.71
      {640, 14, 0, 1.1666670f},       // shorter than a row: nothing is shown
      {1000, 5000, 255, 416.66669f},  // 297 rows do not fit the one-byte count: saturates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    LogScreenTrace trace;
    Screen::SetResolution(c.width, c.height);
    ASSERT_TRUE(trace.Init());
    EXPECT_EQ(trace.RowCount(), c.rows);
    // Asserted so that the loop below can't index past the end of a shorter list.
    ASSERT_EQ(trace.Rows().size(), static_cast<size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i) {
      const Rect& r = trace.Rows()[i];
      EXPECT_FLOAT_EQ(r.x, 20.0f);
      // A fixed tolerance, since rounding of float positions may differ slightly from this formula
      // far down the screen.
      EXPECT_NEAR(r.y, c.firstY + 14.0f * i, 1e-3);
      EXPECT_FLOAT_EQ(r.width, c.width - 40.0f);
      EXPECT_FLOAT_EQ(r.height, 14.0f);
    }
  }
}

TEST_F(ScreenTraceTest, LayoutIsTakenOnceAtInit) {
  InitFor(1920, 1080);
  Screen::SetResolution(800, 600);
  EXPECT_EQ(trace_.RowCount(), 64);
  // 1880 is 1920 - 40, from the size at Init; a new layout for 800 would give 760. A resolution
  // change therefore needs another Init to take effect.
  EXPECT_FLOAT_EQ(trace_.Rows()[0].width, 1880.0f);
}

TEST_F(ScreenTraceTest, EachLevelHasItsColourAndAssertHasNoStyle) {
  InitFor(1280, 720);
  struct Case {
    LogType level;
    bool styled;
    Color colour;
  };
  const Case cases[] = {
      {LogType::Error, true, Color(1, 0, 0, 1)},     {LogType::Assert, false, {}},
      {LogType::Warning, true, Color(1, 1, 0, 1)},   {LogType::Log, true, Color(0, 1, 0, 1)},
      {LogType::Exception, true, Color(1, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LogTypeName(c.level));
    const auto& style = trace_.StyleOf(static_cast<uint8_t>(c.level));
    ASSERT_EQ(style.has_value(), c.styled);
    // Assert has no style to look into; the check above has already confirmed that this is
    // expected.
    if (!style) continue;
    EXPECT_EQ(style->normal.textColor, c.colour);
    EXPECT_FALSE(style->normal.hasBackground);
    EXPECT_EQ(style->fontSize, 14);
  }
  EXPECT_FALSE(trace_.StyleOf(200).has_value());  // an unknown level draws like Assert
}

TEST_F(ScreenTraceTest, TextIsSplitAtEveryLineFeedKeepingEmptyPieces) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  // A text with n line feeds gives n + 1 rows, so an empty text still takes one row and a trailing
  // line feed adds an empty one.
  const Case cases[] = {
      {"a\nb\n", {"a", "b", ""}}, {"one", {"one"}},         {"", {""}},
      {"\n\n", {"", "", ""}},     {"x\r\ny", {"x\r", "y"}},  // only LF breaks a line
  };
  InitFor(1280, 720);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    LogScreenTrace trace;
    // This trace never ran Init, so splitting and queueing must work without a layout.
    trace.AddLog({static_cast<uint8_t>(LogType::Warning), c.text});
    std::vector<std::string> got;
    for (auto& n : trace.Queue()) {
      got.push_back(n.msg);
      EXPECT_EQ(n.type, static_cast<uint8_t>(LogType::Warning));
    }
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(ScreenTraceTest, TickDropsAtMostSevenOldestWhileOverTheRowCount) {
  InitFor(400, 100);  // 83.3 / 14: 5 rows
  ASSERT_EQ(trace_.RowCount(), 5);
  for (int i = 0; i < 20; ++i) Add(LogType::Log, std::to_string(i));

  std::vector<size_t> sizes;
  for (int frame = 0; frame < 5; ++frame) {
    trace_.Tick();
    sizes.push_back(trace_.Queue().size());
  }
  // The first two ticks drop seven lines each, 20 to 13 to 6. The third drops only the one line
  // above the row count, and from then on the queue stays at five.
  EXPECT_EQ(sizes, (std::vector<size_t>{13, 6, 5, 5, 5}));
  EXPECT_EQ(QueuedTexts(), (std::vector<std::string>{"15", "16", "17", "18", "19"}));

  // One line over: exactly one goes; at the row count nothing does.
  Add(LogType::Log, "20");
  trace_.Tick();
  EXPECT_EQ(QueuedTexts(), (std::vector<std::string>{"16", "17", "18", "19", "20"}));
}

TEST_F(ScreenTraceTest, TickCountsTheWholeQueueBeyondAByte) {
  InitFor(400, 100);  // 5 rows
  for (int i = 0; i < 300; ++i) Add(LogType::Log, "x");
  trace_.Tick();
  // 300 - 7: the limit per tick holds however long the queue is, so a large burst takes many
  // frames to drain.
  EXPECT_EQ(trace_.Queue().size(), 293u);
}

TEST_F(ScreenTraceTest, DrawPutsTheOldestLinesInTheRowsWithTheirStyles) {
  InitFor(400, 100);  // 5 rows
  Add(LogType::Error, "e");
  Add(LogType::Assert, "a");
  // Takes two rows, which makes six queued lines from five calls.
  Add(LogType::Warning, "w\nw2");
  Add(LogType::Log, "l");
  Add(LogType::Exception, "x");  // the sixth line has no row this frame

  // Drawn without a Tick first, so the queue is still one line longer than the rows; drawing
  // starts at the oldest line and stops when the rows run out.
  trace_.Draw();
  const auto& list = GUI::DrawList();
  ASSERT_EQ(list.size(), 5u);
  const char* texts[] = {"e", "a", "w", "w2", "l"};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].text, texts[i]);
    EXPECT_EQ(list[i].rect, trace_.Rows()[i]);
  }
  EXPECT_EQ(list[0].style->normal.textColor, Color(1, 0, 0));
  // An Assert line still gets its label and its row, only without a style.
  EXPECT_FALSE(list[1].style.has_value());
  EXPECT_EQ(list[2].style->normal.textColor, Color(1, 1, 0));
  EXPECT_EQ(list[4].style->normal.textColor, Color(0, 1, 0));

  // After the frame's trim the newest line is at the bottom, drawn red as an exception.
  GUI::BeginFrame();
  // Six lines against five rows, so this drops just the oldest, "e", and every other line moves up
  // a row.
  trace_.Tick();
  trace_.Draw();
  ASSERT_EQ(GUI::DrawList().size(), 5u);
  EXPECT_EQ(GUI::DrawList().back().text, "x");
  EXPECT_EQ(GUI::DrawList().back().style->normal.textColor, Color(1, 0, 0));
}

}  // namespace
}  // namespace lt
