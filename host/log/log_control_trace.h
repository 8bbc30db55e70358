// The console trace: writes each line back to the engine console (Error, Warning and Log lines;
// Assert and Exception lines are ignored).
//
// The log centre also listens to that console, so a written-back line returns to the centre
// through the log subscription. A line that arrives while this trace is itself writing on the
// same thread is dropped, so every line reaches the console from this trace at most once.
#pragma once

#include "host/log/log_trace.h"

namespace lt {

class LogControlTrace : public LogTrace {
 public:
  LogTraceType Type() const override { return LogTraceType::Control; }
  void AddLog(LogTraceNode node) override;
};

}  // namespace lt
