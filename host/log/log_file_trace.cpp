/*
 * Writes log lines to an HTML file from a background thread. AddLog only queues under the lock;
 * Run wakes about every millisecond, formats a batch and flushes it. Init opens the file and
 * starts the thread, while Release clears the run flag and joins, leaving Run to drain the queue,
 * add the footer and close the file.
 */
#include "host/log/log_file_trace.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/core/log.h"

namespace lt {

LogFileTrace::LogFileTrace(std::string directory) : m_szDirectory(std::move(directory)) {}

// Needed because destroying a std::thread that is still joinable terminates the process.
LogFileTrace::~LogFileTrace() { Release(); }

std::string LogFileTrace::FilePathFor(std::string_view directory) {
  std::string path(directory);
  path += "//Log.html";
  return path;
}

bool LogFileTrace::Init() {
  // An empty directory would put the file at the file-system root.
  if (m_szDirectory.empty() || m_Writer || m_LogThread.joinable()) return false;
  m_Writer = std::fopen(FilePath().c_str(), "wb");
  if (!m_Writer) return false;
  // Written before the thread starts, so the header comes first and the file needs no lock.
  if (std::fwrite(kHeader.data(), 1, kHeader.size(), m_Writer) != kHeader.size() || std::fflush(m_Writer) != 0) {
    std::fclose(m_Writer);
    m_Writer = nullptr;
    return false;
  }
  try {
    m_LogThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No writer thread exists to close the file, so it is closed here.
    std::fclose(m_Writer);
    m_Writer = nullptr;
    return false;
  }
  return true;
}

void LogFileTrace::AddLog(LogTraceNode node) {
  std::lock_guard<std::mutex> lock(m_guard);
  m_LogList.push_back(std::move(node));
}

void LogFileTrace::Release() {
  // Covers both a repeated Release and a trace whose Init never succeeded.
  if (!m_LogThread.joinable()) return;
  m_bThreadContinue.store(false, std::memory_order_release);
  m_LogThread.join();
}

std::string LogFileTrace::Format(const LogTraceNode& node) {
  std::string_view open;
  switch (static_cast<LogType>(node.type)) {
    case LogType::Error:
      open = "<div style=\"color:#FF0000\">";
      break;
    case LogType::Warning:
      open = "<div style=\"color:#FF00FF\">";
      break;
    case LogType::Log:
      open = "<div style=\"color:#0000FF\">";
      break;
    default:
      return {};
  }
  std::string out(open);
  // The 6 is the length of the closing tag; escaped characters can still make the string grow.
  out.reserve(open.size() + node.msg.size() + 6);
  for (char c : node.msg) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  out += "</div>";
  return out;
}

void LogFileTrace::Put(std::string_view bytes) {
  if (m_bWriteFailed || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_Writer) != bytes.size()) m_bWriteFailed = true;
}

void LogFileTrace::WriteBatch(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Put(Format(m_LogList.front()));
    // Removed even if the write failed or the level is not written, so the queue keeps shrinking.
    m_LogList.pop_front();
  }
  if (!m_bWriteFailed && std::fflush(m_Writer) != 0) m_bWriteFailed = true;
}

void LogFileTrace::Run() {
  do {
    // Sleeps before taking the lock, which gives AddLog callers a gap between batches. With 70
    // lines queued, passes write 30, 30 and 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(m_guard);
    size_t n = m_LogList.size();
    if (n > 0) WriteBatch(std::min(n, kBatch));
  } while (m_bThreadContinue.load(std::memory_order_acquire));

  // Stopping: whatever was queued before Release is still written, in the same batches.
  {
    std::lock_guard<std::mutex> lock(m_guard);
    while (!m_LogList.empty()) WriteBatch(std::min(m_LogList.size(), kBatch));
  }
  Put(kFooter);
  std::fclose(m_Writer);
  m_Writer = nullptr;
}

}  // namespace lt
