/*
 * Sends log lines to the console or a replacement sink, optionally to a file, and then to
 * registered listeners. Write is the common path: under g_console_mu it calls the sink or
 * ConsoleWrite, then, with the lock released and on the frame thread alone, it runs the listeners.
 * ConsoleWrite holds back identical successive lines and counts them; the count is written before
 * the next different line, on a flush, or when the log file is opened, appended to or closed. The
 * listener list has no lock and belongs to the frame thread.
 */
#include "engine/core/log.h"

#include <memory>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/time.h"

namespace lt {

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

namespace {

struct Listener {
  int id;
  LogListener fn;
  bool running = false;
};

std::mutex g_console_mu;  // the console is shared with the writer and receive threads
ConsoleSink g_sink;
std::vector<std::shared_ptr<Listener>> g_listeners;  // frame thread only
int g_next_id = 1;
// Starts as the thread that runs static initialisation; SetFrameThread moves it when frames run
// elsewhere.
std::atomic<std::thread::id> g_frame_thread{std::this_thread::get_id()};

const char* Tag(LogType type) {
  switch (type) {
    case LogType::Error:
      return "[error] ";
    case LogType::Assert:
      return "[assert] ";
    case LogType::Warning:
      return "[warning] ";
    case LogType::Exception:
      return "[exception] ";
    case LogType::Log:
      break;
  }
  return "";
}

const char* FileLevel(LogType type) {
  switch (type) {
    case LogType::Error:
      return "error";
    case LogType::Assert:
      return "assert";
    case LogType::Warning:
      return "warning";
    case LogType::Exception:
      return "exception";
    case LogType::Log:
      break;
  }
  return "log";
}

// The stack trace under its message: every line indented, Lua's leading tabs as spaces, so a
// traceback reads as part of the line above it.
std::string Indented(std::string_view stack) {
  // "a\n\tb" becomes "    a\n        b\n": the last line gains a newline if it had none, and an
  // empty stack adds nothing.
  std::string out;
  size_t start = 0;
  while (start < stack.size()) {
    size_t end = stack.find('\n', start);
    if (end == std::string_view::npos) end = stack.size();
    std::string_view line = stack.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += "    ";
    while (!line.empty() && line.front() == '\t') {
      out += "    ";
      line.remove_prefix(1);
    }
    out.append(line);
    out += '\n';
    start = end + 1;
  }
  return out;
}

// The console's state; guarded by g_console_mu.
struct Console {
  // Without this flag an empty first message of type Log would match the initial values and be
  // counted as a repeat instead of written.
  bool has_last = false;
  LogType last_type = LogType::Log;
  std::string last_message, last_stack;
  long long repeats = 0;  // identical lines held back since the last one written
  FILE* file = nullptr;
};
// Never destroyed: a destructor of another file's static object may still log at exit.
Console& g_console = *new Console;
// Atomic because Write raises it before taking the lock, from whichever thread logs.
std::atomic<uint64_t> g_traced_errors{0};

// "15:41:07.123 frame 42 " (frame "-" on other threads: their lines belong to no frame).
std::string FilePrefix() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::string out = buf;
  if (std::this_thread::get_id() == g_frame_thread.load())
    out += "frame " + std::to_string(Time::frameCount()) + " ";
  else
    out += "frame - ";
  return out;
}

// The caller holds g_console_mu. Flushing each time hands the text to the system, so it survives a
// crash of the process.
void FileWrite(const std::string& text) {
  if (!g_console.file) return;
  std::fwrite(text.data(), 1, text.size(), g_console.file);
  std::fflush(g_console.file);
}

// For callers that already hold g_console_mu, which cannot be locked twice by one thread. The last
// line stays remembered, so further copies after a flush are counted afresh and not written out
// again.
void FlushRepeatsLocked() {
  if (g_console.repeats == 0) return;
  const std::string line =
      "\u2026 repeated " + std::to_string(g_console.repeats) + (g_console.repeats == 1 ? " time\n" : " times\n");
  g_console.repeats = 0;
  std::fputs(line.c_str(), stderr);
  FileWrite(FilePrefix() + line);
}

// The same line four times in a row is written once with repeats at 3, and "repeated 3 times"
// appears before the next different line. A difference in type, message or stack ends the run.
void ConsoleWrite(LogType type, std::string_view msg, std::string_view stack) {
  if (g_console.has_last && type == g_console.last_type && msg == g_console.last_message &&
      stack == g_console.last_stack) {
    ++g_console.repeats;
    return;
  }
  FlushRepeatsLocked();
  g_console.has_last = true;
  g_console.last_type = type;
  g_console.last_message.assign(msg);
  g_console.last_stack.assign(stack);
  std::string body(msg);
  body += '\n';
  body += Indented(stack);
  const std::string line = Tag(type) + body;
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (g_console.file) FileWrite(FilePrefix() + FileLevel(type) + ": " + body);
}

// A repeat count still held back at exit is written then.
struct FlushAtExit {
  // The object is defined after the console's mutex, and statics of one file are destroyed in
  // reverse order, so the lock still works here.
  ~FlushAtExit() {
    Debug::FlushConsole();
    Debug::CloseLogFile();
  }
} g_flush_at_exit;

}  // namespace

namespace Debug {

void Write(LogType type, std::string_view message, std::string_view stack) {
  if ((type == LogType::Error || type == LogType::Exception) && !stack.empty()) ++g_traced_errors;
  {
    std::lock_guard<std::mutex> lock(g_console_mu);
    // A sink replaces both stderr and the log file for these lines and is not given the stack. It
    // runs under the lock, so it must not log itself: that would lock the same mutex again.
    if (g_sink)
      g_sink(type, message);
    else
      ConsoleWrite(type, message, stack);
  }
  if (std::this_thread::get_id() != g_frame_thread) return;
  if (g_listeners.empty()) return;
  std::string msg(message), st(stack);
  // The copy shares the Listener objects, so one that removes itself stays alive until the loop
  // ends and its running flag is visible to nested calls. A listener added now first hears the
  // next line; one removed now may still get this one.
  auto snapshot = g_listeners;  // listeners may add or remove listeners
  for (auto& l : snapshot) {
    if (l->running) continue;  // a line logged by this listener does not come back to it
    l->running = true;
    try {
      l->fn(msg, st, type);
    } catch (...) {
      // Left set, the flag would silence this listener for good. The exception goes on to whoever
      // logged, and the remaining listeners miss the line.
      l->running = false;
      throw;
    }
    l->running = false;
  }
}

void Log(std::string_view m) { Write(LogType::Log, m); }
void LogWarning(std::string_view m) { Write(LogType::Warning, m); }
void LogError(std::string_view m, std::string_view stack) { Write(LogType::Error, m, stack); }
void LogException(std::string_view m, std::string_view stack) { Write(LogType::Exception, m, stack); }

int AddListener(LogListener listener) {
  auto l = std::make_shared<Listener>();
  // Ids count up and are not handed out again, so removing with an old id does nothing.
  l->id = g_next_id++;
  l->fn = std::move(listener);
  g_listeners.push_back(l);
  return l->id;
}

void RemoveListener(int id) {
  std::erase_if(g_listeners, [id](const std::shared_ptr<Listener>& l) { return l->id == id; });
}

ConsoleSink SetConsoleSink(ConsoleSink sink) {
  std::lock_guard<std::mutex> lock(g_console_mu);
  // After the swap the parameter holds the previous sink, which the caller can keep and put back
  // later. An empty sink brings the normal console output back.
  std::swap(g_sink, sink);
  return sink;
}

bool OpenLogFile(const std::string& path, std::string_view marker, std::string& error) {
  // Opened before the current file is touched, so a failure leaves logging as it was.
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_console_mu);
  // The held-back count belongs to lines in the old file, so it is written before the switch.
  FlushRepeatsLocked();
  if (g_console.file) std::fclose(g_console.file);
  g_console.file = f;
  std::string line(marker);
  line += '\n';
  FileWrite(line);
  return true;
}

void CloseLogFile() {
  std::lock_guard<std::mutex> lock(g_console_mu);
  FlushRepeatsLocked();
  if (g_console.file) std::fclose(g_console.file);
  // FileWrite tests for null, so later lines simply skip the file.
  g_console.file = nullptr;
}

void AppendToLogFile(std::string_view text) {
  std::lock_guard<std::mutex> lock(g_console_mu);
  if (!g_console.file) return;
  // Goes first so that the count stands directly after the line it refers to; the text itself goes
  // to the file and not to stderr.
  FlushRepeatsLocked();
  std::string line = FilePrefix();
  line.append(text);
  line += '\n';
  FileWrite(line);
}

void FlushConsole() {
  std::lock_guard<std::mutex> lock(g_console_mu);
  FlushRepeatsLocked();
}

uint64_t TracedErrorCount() { return g_traced_errors.load(); }

void SetFrameThread() { g_frame_thread = std::this_thread::get_id(); }
bool IsFrameThread() { return std::this_thread::get_id() == g_frame_thread; }

}  // namespace Debug
}  // namespace lt
