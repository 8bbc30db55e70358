// LogReporter: sends error reports to the collector, once per distinct (message, stack trace)
// pair for the life of the component. Errors reach it only by direct LogHandler calls (the
// download path reports failed files); it does not listen to the engine log.
//
// What a report carries comes from three sources installed by the layers above (this folder
// knows neither the script runtime nor the build settings): the report base address, the
// installation id and the scripts' extra query text ("Main_GetLogReportParam"). A source that
// is not installed reads as empty; without a base address nothing is sent (one warning line).
//
// Invariants: exception_items_ only grows; a Warning, Log or Assert call changes nothing;
// each report is one GET of <base>/collector/reportex?<query> whose answer is not read and
// that is never retried. The request is kept until it is done (dropping a running request
// would abort it), bounded by the component's life. Frame thread only.
#pragma once

#include <functional>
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

  struct Sources {
    std::function<std::string()> base_url;     // e.g. the build's url_report, without a trailing "/"
    std::function<std::string()> uuid;         // the installation id
    std::function<std::string()> extra_param;  // appended to the query unchanged
  };
  static void SetSources(Sources s);
  static Sources& InstalledSources();

  void LogHandler(const std::string& message, const std::string& stacktrace, LogType type);

  // "uuid=<id>&type=<Error|Exception>&msg=<escaped>&trace=<escaped><extra>".
  static std::string BuildQuery(const std::string& uuid, LogType type, const std::string& message,
                                const std::string& stacktrace, const std::string& extra);
  static constexpr const char* kPath = "/collector/reportex?";

  static void RegisterType();

 private:
  Task Report(std::string message, std::string stacktrace, LogType type);
};

}  // namespace lt
