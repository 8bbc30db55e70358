/*
 * Turns error and exception lines into web requests. LogHandler filters by level and drops
 * repeats, then starts a Report task that gathers the address, id and extra text from services,
 * builds the query and sends it.
 */
#include "host/log/log_reporter.h"

#include "engine/web/web_request.h"
#include "host/log/log_services.h"

namespace lt {

void LogReporter::LogHandler(const std::string& message, const std::string& stacktrace, LogType type) {
  if (type != LogType::Error && type != LogType::Exception) return;
  for (const ExceptionItem& e : exception_items_)
    if (e.message_ == message && e.stacktrace_ == stacktrace) return;
  // Recorded before the send, so a report that could not be sent is not tried again when the same
  // error recurs.
  exception_items_.push_back({message, stacktrace});
  StartTask(Report(message, stacktrace, type));
}

std::string LogReporter::BuildQuery(const std::string& uuid, LogType type, const std::string& message,
                                    const std::string& stacktrace, const std::string& extra) {
  // Only the message and stack trace are escaped. The extra text is appended as it is, so it has
  // to bring its own leading "&".
  return "uuid=" + uuid + "&type=" + LogTypeName(type) + "&msg=" + WebRequest::EscapeFormValue(message) +
         "&trace=" + WebRequest::EscapeFormValue(stacktrace) + extra;
}

// Strings are taken by value because the task can outlive the caller's references once it
// suspends.
Task LogReporter::Report(std::string message, std::string stacktrace, LogType type) {
  ReportAddress* address = Service<ReportAddress>::Find();
  const std::string base = address ? address->ReportBaseUrl() : std::string();
  if (base.empty()) {
    if (!warned_no_address_) Debug::LogWarning("LogReporter: no report address; reports are not sent");
    warned_no_address_ = true;
    co_return;
  }
  // The scripts' text may fail (a script error): the report goes without it.
  std::string extra;
  try {
    if (ReportParam* param = Service<ReportParam>::Find()) extra = param->ExtraReportParam();
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("LogReporter: Main_GetLogReportParam failed: ") + e.what());
  }
  InstallationId* id = Service<InstallationId>::Find();
  const std::string uuid = id ? id->InstallationUUID() : std::string();
  Handle<WebRequest> req = WebRequest::Get(base + kPath + BuildQuery(uuid, type, message, stacktrace, extra));
  req->Send();
  // Waiting here keeps the request handle alive in the task until the request is done.
  co_await Done(req);
}

void LogReporter::RegisterType() {
  if (TypeRegistry::Get().Find("LogReporter")) return;
  RegisterComponentTypes();
  TypeBuilder<LogReporter>("LogReporter", Behaviour::StaticType).Factory();
}

}  // namespace lt
