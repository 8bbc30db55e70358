// The HTML file trace against a real file: exact header and footer bytes, templates and
// escaping, many lines queued while the writer thread runs, and stopping without losing lines.
#include "host/log/log_file_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "host/log/log_center.h"
#include "tests/host/log/console_capture.h"

namespace lt {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleCapture;
using testing::ConsoleLine;

// The tests compare whole files with these strings byte for byte, so any change to the markup
// written by the trace, even an added line break, has to be repeated here.
const std::string kHeader =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
    "<title>Log</title></head><body>";
const std::string kFooter = "</body></html>";

// Builds the expected element for one line. The text goes in as it is, so callers pass it already
// escaped; escaping it here would hide a mistake in the trace's own escaping.
std::string Div(const char* colour, const std::string& text) {
  return std::string("<div style=\"color:#") + colour + "\">" + text + "</div>";
}

// Each test gets a fresh directory, set as the log centre's file directory before Create. The
// captured console lets tests check which lines also reach the console and which errors are
// reported there.
class FileTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    LogCenter::SetFileDirectory(dir_.string());
    LogCenter::Create();
  }
  void TearDown() override {
    // Releasing comes before the directory is removed, because a trace left open by a failed test
    // still has a writer using the file.
    LogCenter::Release();
    LogCenter::SetFileDirectory("");
    fs::remove_all(dir_);
  }
  std::string LogFile() const { return (dir_ / "Log.html").string(); }
  // Reads in binary mode so that the comparison sees the exact bytes.
  std::string Contents() const {
    std::ifstream in(LogFile(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  ConsoleCapture console_;
};

TEST_F(FileTraceTest, OpeningWritesTheHeaderAndClosingTheFooter) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  // The trace joins directory and name with two slashes. POSIX treats them as one inside a path,
  // so LogFile, with a single slash, names the same file.
  EXPECT_EQ(LogFileTrace::FilePathFor(dir_.string()), dir_.string() + "//Log.html");
  EXPECT_EQ(Contents(), kHeader);  // written before OpenTrace returns; no byte-order mark
  LogCenter::Close();
  EXPECT_EQ(Contents(), kHeader + kFooter);
}

TEST_F(FileTraceTest, LinesUseTheirLevelTemplateEscapedAndAssertsAndExceptionsAreDropped) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  LogCenter::LogError("a<b>&c");
  LogCenter::Push(1, "assert");
  LogCenter::LogWarning("</div><script>x</script>");
  LogCenter::Push(4, "exception");
  LogCenter::Log("服务器 &amp;");
  Debug::LogWarning("from the engine");  // through the subscription
  LogCenter::Close();
  // The assert and the exception leave no trace between their neighbours. An ampersand is escaped
  // even when it already begins an entity, so text that looks escaped is displayed literally
  // instead of being decoded.
  EXPECT_EQ(Contents(), kHeader + Div("FF0000", "a&lt;b&gt;&amp;c") +
                            Div("FF00FF", "&lt;/div&gt;&lt;script&gt;x&lt;/script&gt;") +
                            Div("0000FF", "服务器 &amp;amp;") + Div("FF00FF", "from the engine") + kFooter);
  EXPECT_EQ(console_.lines.size(), 1u);  // only the engine's own line; direct pushes skip it
}

TEST_F(FileTraceTest, ManyLinesQueuedWhileTheWriterRunsAreAllWrittenInOrder) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  std::string expected = kHeader;
  for (int i = 0; i < 3000; ++i) {
    std::string text = "line " + std::to_string(i);
    LogCenter::Log(text);
    expected += Div("0000FF", text);
    // Yields at 0, 97, 194 and so on, 31 times in all, so that the writer may run while lines are
    // still being added.
    if (i % 97 == 0) std::this_thread::yield();  // let the writer take partial batches
  }
  LogCenter::Close();  // right away: whatever is still queued is written before the footer
  EXPECT_EQ(Contents(), expected + kFooter);
}

TEST_F(FileTraceTest, LinesFromSeveralThreadsAreAllWritten) {
  // Used directly, without the log centre, so that three threads call AddLog on one trace at the
  // same time.
  LogFileTrace trace(dir_.string());
  ASSERT_TRUE(trace.Init());
  auto produce = [&trace](int who) {
    for (int i = 0; i < 500; ++i) trace.AddLog({3, std::to_string(who) + ":" + std::to_string(i)});
  };
  std::thread a(produce, 1), b(produce, 2);
  produce(0);
  a.join();
  b.join();
  // Both producers are joined first, so nothing is added once the release begins.
  trace.Release();
  trace.Release();  // a second release changes nothing

  const std::string text = Contents();
  ASSERT_TRUE(text.starts_with(kHeader));
  ASSERT_TRUE(text.ends_with(kFooter));
  // find returns the first match, so finding it at the very end proves there is no earlier footer.
  EXPECT_EQ(text.find(kFooter), text.size() - kFooter.size());  // the footer once
  for (int who = 0; who < 3; ++who) {
    size_t at = 0;
    for (int i = 0; i < 500; ++i) {
      // Searching on from the previous match checks the order within one producer, while lines of
      // the others may lie between. Matching the whole element keeps 0:1 from being found inside
      // 0:10.
      at = text.find(Div("0000FF", std::to_string(who) + ":" + std::to_string(i)), at);
      ASSERT_NE(at, std::string::npos) << who << ":" << i;  // present, after the previous one
    }
  }
}

TEST_F(FileTraceTest, DestroyingAnOpenTraceStopsTheWriterAndEndsTheFile) {
  {
    LogFileTrace trace(dir_.string());
    ASSERT_TRUE(trace.Init());
    trace.AddLog({0, "last words"});
  }
  // The trace left its scope without a Release call, so its destructor must have written the
  // queued line and the footer.
  EXPECT_EQ(Contents(), kHeader + Div("FF0000", "last words") + kFooter);
}

TEST_F(FileTraceTest, EachOpeningStartsANewFile) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  LogCenter::Log("first");
  LogCenter::Close();
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  LogCenter::Log("second");
  LogCenter::Close();
  // Both openings use the same path, so the second discards the first one's contents instead of
  // appending.
  EXPECT_EQ(Contents(), kHeader + Div("0000FF", "second") + kFooter);
}

TEST_F(FileTraceTest, ReopeningWhileOpenFinishesTheOldWriterBeforeTheNewFileStarts) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  // Enough lines that some may still be queued when the next opening begins.
  for (int i = 0; i < 200; ++i) LogCenter::Log("old");
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  EXPECT_EQ(Contents(), kHeader);  // nothing of the old writer lands in the new file
  LogCenter::Log("new");
  LogCenter::Close();
  EXPECT_EQ(Contents(), kHeader + Div("0000FF", "new") + kFooter);
}

TEST_F(FileTraceTest, SwitchingToAnotherKindEndsTheFileWithItsQueuedLines) {
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::File));
  LogCenter::LogError("pending");
  ASSERT_TRUE(LogCenter::OpenTrace(LogTraceType::Control));
  // Read without calling Close: by the time OpenTrace returns, the replaced trace has already
  // finished its file.
  EXPECT_EQ(Contents(), kHeader + Div("FF0000", "pending") + kFooter);
}

TEST_F(FileTraceTest, AFileThatCannotBeCreatedFailsTheOpening) {
  // This subdirectory is never created, and the trace is expected to fail rather than create it.
  LogCenter::SetFileDirectory((dir_ / "missing").string());
  EXPECT_FALSE(LogCenter::OpenTrace(LogTraceType::File));
  // No trace was open before, so there is none to fall back on.
  EXPECT_FALSE(LogCenter::IsOpen());
  EXPECT_EQ(console_.lines, (std::vector<ConsoleLine>{{LogType::Error, "LogCenter::OpenTrace init error, type=File"}}));
}

}  // namespace
}  // namespace lt
