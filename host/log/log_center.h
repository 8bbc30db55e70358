// The log centre: a static hub that hands every log line to the one current trace (screen,
// HTML file or console), or drops it when none is open. Lines arrive from the engine log
// subscription (console lines written on the frame thread) and from Log/LogWarning/LogError,
// which go straight to the trace and never to the console.
//
// Lifecycle: Create (subscribed, no trace) -> OpenTrace (one current trace; opening again
// replaces it, the new trace initialised before the old one is released) -> Close (no trace,
// still subscribed) -> Release (not subscribed, no trace).
//
// Frame thread only: the current trace is not guarded. The file trace's own writer thread is
// private to that trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "host/log/log_trace.h"

namespace lt {

class LogCenter {
 public:
  static void Create();
  static void Release();

  static bool OpenTrace(LogTraceType type);
  static bool IsOpen();
  static void Close();

  static void Push(uint8_t level, std::string_view text);
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
  // The engine log callback; the stack trace is not used.
  static void Log2(const std::string& text, const std::string& stack, LogType level);

  static void Tick();
  static void Draw();

  // The directory of the file trace's "Log.html" (the persistent data directory); must be set
  // before a file trace is opened, otherwise opening it fails.
  static void SetFileDirectory(std::string directory);
  static const std::string& FileDirectory();

  // The current trace, or null.
  static LogTrace* CurrentTrace();

 private:
  static std::unique_ptr<LogTrace> m_CurTrace;
  static int m_nListener;  // 0: not subscribed
  static std::string m_szFileDirectory;
};

}  // namespace lt
