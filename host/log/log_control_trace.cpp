/*
 * Writes lines back to the engine console, with a per-thread flag that stops them from looping
 * through the log centre.
 */
#include "host/log/log_control_trace.h"

#include "engine/core/log.h"

namespace lt {

namespace {
thread_local bool t_writing = false;  // this thread is inside a write-back
}

void LogControlTrace::AddLog(LogTraceNode node) {
  if (t_writing) return;
  t_writing = true;
  // Clears the flag on every exit, exceptions included; left set, it would silence this thread's
  // later lines.
  struct Reset {
    ~Reset() { t_writing = false; }
  } reset;
  switch (static_cast<LogType>(node.type)) {
    case LogType::Error:
      Debug::LogError(node.msg);
      break;
    case LogType::Warning:
      Debug::LogWarning(node.msg);
      break;
    case LogType::Log:
      Debug::Log(node.msg);
      break;
    default:
      break;
  }
}

}  // namespace lt
