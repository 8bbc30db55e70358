// The HTML file trace: lines are queued by the caller and written by one writer thread to
// "{dir}//Log.html" (UTF-8, no byte-order mark), each as a coloured <div>, at most 30 per pass
// with one flush per pass and a 1 ms pause between passes. Assert and Exception lines are
// dequeued and not written. Message text is HTML-escaped (&, <, >) so that a line can neither
// inject markup nor break the document.
//
// Lifecycle: Init creates (truncates) the file, writes the header and starts the writer; a
// file that cannot be created fails Init. Release stops the writer and waits for it: every line
// queued before Release is written, then the footer "</body></html>", exactly once, and the file
// is closed. Release is idempotent and also runs on destruction, so the thread never outlives
// the object. A write failure stops further writing (lines are still dequeued and dropped).
//
// Threads: AddLog from any thread; m_guard guards m_LogList, and the writer holds it for a
// whole pass (writes and flush included). The file itself is touched only by the writer
// thread after Init.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host/log/log_trace.h"

namespace lt {

class LogFileTrace : public LogTrace {
 public:
  static constexpr size_t kBatch = 30;
  static constexpr std::string_view kHeader =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
      "<title>Log</title></head><body>";
  static constexpr std::string_view kFooter = "</body></html>";

  explicit LogFileTrace(std::string directory);
  ~LogFileTrace() override;
  LogFileTrace(const LogFileTrace&) = delete;
  LogFileTrace& operator=(const LogFileTrace&) = delete;

  LogTraceType Type() const override { return LogTraceType::File; }
  bool Init() override;
  void AddLog(LogTraceNode node) override;
  void Release() override;

  // "{dir}//Log.html"
  static std::string FilePathFor(std::string_view directory);
  std::string FilePath() const { return FilePathFor(m_szDirectory); }
  // One line as written to the file; empty for levels that are not written.
  static std::string Format(const LogTraceNode& node);

 private:
  void Run();
  void WriteBatch(size_t n);  // caller holds m_guard
  void Put(std::string_view bytes);

  std::atomic<bool> m_bThreadContinue{true};
  std::mutex m_guard;
  std::deque<LogTraceNode> m_LogList;
  std::FILE* m_Writer = nullptr;
  bool m_bWriteFailed = false;  // writer thread only
  std::thread m_LogThread;
  std::string m_szDirectory;  // the directory of the log file
};

}  // namespace lt
