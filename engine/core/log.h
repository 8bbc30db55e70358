// The engine log: information, warning and error lines to the console, plus a subscription
// that hands every line (with stack trace text and level) to listeners.
//
// The console (used while no sink is set) writes each line to stderr with its level tag and
// its stack trace indented under it, collapses a run of identical lines into the first one and
// a "… repeated N times" line, and copies all of it, as plain text with wall time, frame number
// and level, into the log file when one is open.
//
// Listeners are called only for lines written on the frame thread (the thread that created
// the Engine); lines from other threads reach the console only. A listener may itself log: the
// nested line reaches the console and the other listeners, but never the listener that is
// currently running (this is what keeps a trace that writes back to the console from looping).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lt {

// The five log types, numbered as the host's log levels.
enum class LogType : uint8_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType t);

// An error that carries the stack where it was raised (a script error carries Lua's
// traceback). Where the engine catches one at the edge of a handler or a frame task, it logs
// that stack under the message instead of its own position, so the person reading the line
// sees where the script failed, not only which engine call it broke.
class TracedError : public std::runtime_error {
 public:
  explicit TracedError(const std::string& message, std::string traceback = {})
      : std::runtime_error(message), traceback_(std::move(traceback)) {}
  const std::string& traceback() const { return traceback_; }

 private:
  std::string traceback_;
};

using LogListener = std::function<void(const std::string& message, const std::string& stack, LogType type)>;
using ConsoleSink = std::function<void(LogType type, std::string_view message)>;

namespace Debug {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message, std::string_view stack = {});
void LogException(std::string_view message, std::string_view stack = {});
void Write(LogType type, std::string_view message, std::string_view stack = {});

int AddListener(LogListener listener);
void RemoveListener(int id);

// Where console lines go (stderr with a level tag by default); returns the previous sink.
ConsoleSink SetConsoleSink(ConsoleSink sink);
// Appends the console's lines to `path` from now on, after a line holding `marker`; false (with
// the reason in `error`) when the file cannot be opened. Opening again replaces the file.
bool OpenLogFile(const std::string& path, std::string_view marker, std::string& error);
void CloseLogFile();
// A line of the run's own (no level, not on stderr) for the log file, e.g. the run summary.
void AppendToLogFile(std::string_view text);
// Writes the pending "… repeated N times" line, if any; done at exit and by CloseLogFile.
void FlushConsole();
// How many error and exception lines carried a stack trace (script errors do: their
// traceback), counted however they are routed.
uint64_t TracedErrorCount();

// Marks the calling thread as the frame thread (done by the Engine on creation).
void SetFrameThread();
bool IsFrameThread();
}  // namespace Debug

}  // namespace lt
