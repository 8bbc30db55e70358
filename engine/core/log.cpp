#include "engine/core/log.h"

#include <memory>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace lt {

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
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
std::atomic<std::thread::id> g_frame_thread{std::this_thread::get_id()};

void DefaultSink(LogType type, std::string_view msg) {
  const char* tag = "";
  switch (type) {
    case LogType::Error: tag = "[error] "; break;
    case LogType::Assert: tag = "[assert] "; break;
    case LogType::Warning: tag = "[warning] "; break;
    case LogType::Exception: tag = "[exception] "; break;
    case LogType::Log: break;
  }
  std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(msg.size()), msg.data());
}

}  // namespace

namespace Debug {

void Write(LogType type, std::string_view message, std::string_view stack) {
  {
    std::lock_guard<std::mutex> lock(g_console_mu);
    if (g_sink)
      g_sink(type, message);
    else
      DefaultSink(type, message);
  }
  if (std::this_thread::get_id() != g_frame_thread) return;
  if (g_listeners.empty()) return;
  std::string msg(message), st(stack);
  auto snapshot = g_listeners;  // listeners may add or remove listeners
  for (auto& l : snapshot) {
    if (l->running) continue;  // a line logged by this listener does not come back to it
    l->running = true;
    try {
      l->fn(msg, st, type);
    } catch (...) {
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
  std::swap(g_sink, sink);
  return sink;
}

void SetFrameThread() { g_frame_thread = std::this_thread::get_id(); }
bool IsFrameThread() { return std::this_thread::get_id() == g_frame_thread; }

}  // namespace Debug
}  // namespace lt
