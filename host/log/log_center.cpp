/*
 * Routes log lines to one owned trace. Engine lines come in through the listener and Log2, direct
 * ones through Log, LogWarning and LogError; both paths meet in Push, which forwards to the trace
 * or drops the line. Tick and Draw pass the frame on to the same trace. All state is static, so
 * there is one trace and one subscription per process.
 */
#include "host/log/log_center.h"

#include "host/log/log_control_trace.h"
#include "host/log/log_file_trace.h"
#include "host/log/log_screen_trace.h"

namespace lt {

std::unique_ptr<LogTrace> LogCenter::m_CurTrace;
int LogCenter::m_nListener = 0;
std::string LogCenter::m_szFileDirectory;

namespace {
const char* KindName(LogTraceType type) {
  switch (type) {
    case LogTraceType::Screen:
      return "Screen";
    case LogTraceType::File:
      return "File";
    case LogTraceType::Control:
      return "Control";
    default:
      return "";
  }
}
}  // namespace

void LogCenter::Create() {
  // A non-zero id means already subscribed; a second listener would deliver each engine line
  // twice.
  if (m_nListener != 0) return;
  m_nListener = Debug::AddListener(
      [](const std::string& text, const std::string& stack, LogType level) { Log2(text, stack, level); });
}

void LogCenter::Release() {
  // Unsubscribed before closing, so engine lines logged during the close no longer arrive here.
  if (m_nListener != 0) {
    Debug::RemoveListener(m_nListener);
    m_nListener = 0;
  }
  Close();
}

bool LogCenter::OpenTrace(LogTraceType type) {
  std::unique_ptr<LogTrace> trace;
  switch (type) {
    case LogTraceType::Screen:
      trace = std::make_unique<LogScreenTrace>();
      break;
    case LogTraceType::File:
      trace = std::make_unique<LogFileTrace>(m_szFileDirectory);
      break;
    case LogTraceType::Control:
      trace = std::make_unique<LogControlTrace>();
      break;
    default:
      // Base and Max end up here, and the current trace stays open.
      return false;
  }
  // Two file traces share one file: the old writer has to finish (footer, close) before the new
  // one truncates the file, or the old writer's last pass lands inside the new file.
  if (type == LogTraceType::File && m_CurTrace && m_CurTrace->Type() == LogTraceType::File) Close();
  // On failure the previous trace stays current and can still receive the error line below. The
  // exception is file over file, where the old one is already closed and no trace remains.
  if (!trace->Init()) {
    Debug::LogError(std::string("LogCenter::OpenTrace init error, type=") + KindName(type));
    return false;
  }
  if (m_CurTrace) m_CurTrace->Release();
  m_CurTrace = std::move(trace);
  return true;
}

bool LogCenter::IsOpen() { return m_CurTrace != nullptr; }

void LogCenter::Close() {
  if (!m_CurTrace) return;
  // Taken out first, so that a line logged while the trace stops is not handed to it.
  std::unique_ptr<LogTrace> trace = std::move(m_CurTrace);
  trace->Release();
}

void LogCenter::Push(uint8_t level, std::string_view text) {
  // The text is copied into the node because a trace may use it after this call returns, as the
  // file trace's writer thread does.
  if (m_CurTrace) m_CurTrace->AddLog({level, std::string(text)});
}

void LogCenter::Log(std::string_view text) { Push(static_cast<uint8_t>(LogType::Log), text); }
void LogCenter::LogWarning(std::string_view text) { Push(static_cast<uint8_t>(LogType::Warning), text); }
void LogCenter::LogError(std::string_view text) { Push(static_cast<uint8_t>(LogType::Error), text); }

void LogCenter::Log2(const std::string& text, const std::string& stack, LogType level) {
  Push(static_cast<uint8_t>(level), text);
}

void LogCenter::Tick() {
  if (m_CurTrace) m_CurTrace->Tick();
}

void LogCenter::Draw() {
  if (m_CurTrace) m_CurTrace->Draw();
}

void LogCenter::SetFileDirectory(std::string directory) { m_szFileDirectory = std::move(directory); }
const std::string& LogCenter::FileDirectory() { return m_szFileDirectory; }

LogTrace* LogCenter::CurrentTrace() { return m_CurTrace.get(); }

}  // namespace lt
