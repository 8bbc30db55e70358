// The trace interface of the log centre: a trace is the one sink that the centre hands each
// log line to. A line is a LogTraceNode (level + text); the level is the engine's LogType
// carried as one byte (Error 0, Assert 1, Warning 2, Log 3, Exception 4).
#pragma once

#include <cstdint>
#include <string>

namespace lt {

struct LogTraceNode {
  uint8_t type = 0;  // the line's level
  std::string msg;
};

// Max counts the kinds and is not a kind itself; Base is the do-nothing base trace.
enum class LogTraceType : int { Base = -1, Screen = 0, File = 1, Control = 2, Max = 3 };

// The base trace does nothing and always initialises.
class LogTrace {
 public:
  virtual ~LogTrace() = default;
  virtual LogTraceType Type() const { return LogTraceType::Base; }
  virtual bool Init() { return true; }
  virtual void AddLog(LogTraceNode node) {}
  virtual void Tick() {}
  virtual void Draw() {}
  virtual void Release() {}
};

}  // namespace lt
