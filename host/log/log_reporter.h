// LogReporter: sends error reports to the collector, once per distinct (message, stack trace)
// pair for the life of the component. Errors reach it only by direct LogHandler calls (the
// download path reports failed files); it does not listen to the engine log.
//
// What a report carries comes from three services of the folders above (this folder knows
// neither the script runtime nor the build settings; host/log/log_services.h): the report base
// address, the installation id and the scripts' extra query text ("Main_GetLogReportParam").
// A service that is not wired reads as empty; without a base address nothing is sent (one
// warning line per component).
//
// Invariants: exception_items_ only grows; a Warning, Log or Assert call changes nothing;
// each report is one GET of <base>/collector/reportex?<query> whose answer is not read and
// that is never retried. The request is kept until it is done (dropping a running request
// would abort it), bounded by the component's life. Frame thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/component.h"

namespace lt {

class LogReporter : public Behaviour {
  LT_OBJECT(LogReporter)
 public:
  struct ExceptionItem {
    std::string message_;
    std::string stacktrace_;
  };
  std::vector<ExceptionItem> exception_items_;

  void LogHandler(const std::string& message, const std::string& stacktrace, LogType type);

  // "uuid=<id>&type=<Error|Exception>&msg=<escaped>&trace=<escaped><extra>".
  static std::string BuildQuery(const std::string& uuid, LogType type, const std::string& message,
                                const std::string& stacktrace, const std::string& extra);
  static constexpr const char* kPath = "/collector/reportex?";

  static void RegisterType();

 private:
  bool warned_no_address_ = false;
  Task Report(std::string message, std::string stacktrace, LogType type);
};

}  // namespace lt
