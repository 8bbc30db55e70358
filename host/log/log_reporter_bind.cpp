// The script API of the LogReporter component: the log handler scripts can feed, and how many
// exception reports it has sent.
#include <stdexcept>
#include <string>

#include "bind/class_builder.h"
#include "host/log/log_bind.h"
#include "host/log/log_reporter.h"

namespace lt {
namespace {

LogType LevelOf(int type) {
  if (type < 0 || type > 4) throw std::invalid_argument("log level " + std::to_string(type) + " is not 0..4");
  return static_cast<LogType>(type);
}

}  // namespace

void BindLogReporter(lua_State* L) {
  bind::Class<LogReporter, Behaviour>(L, "LogReporter")
      .Method("LogHandler", [](LogReporter& r, const std::string& message, const std::string& stacktrace,
                               int type) { r.LogHandler(message, stacktrace, LevelOf(type)); })
      .Property("reportedCount", [](const LogReporter& r) { return static_cast<int>(r.exception_items_.size()); });
}

}  // namespace lt
