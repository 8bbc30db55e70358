#include "host/log/log_reporter.h"

#include "engine/web/web_request.h"

namespace lt {
namespace {
std::string Read(const std::function<std::string()>& f) { return f ? f() : std::string(); }
bool g_warned_no_address = false;
}  // namespace

void LogReporter::SetSources(Sources s) {
  InstalledSources() = std::move(s);
  g_warned_no_address = false;
}

LogReporter::Sources& LogReporter::InstalledSources() {
  static Sources s;
  return s;
}

void LogReporter::LogHandler(const std::string& message, const std::string& stacktrace, LogType type) {
  if (type != LogType::Error && type != LogType::Exception) return;
  for (const ExceptionItem& e : exception_items_)
    if (e.message_ == message && e.stacktrace_ == stacktrace) return;
  exception_items_.push_back({message, stacktrace});
  StartTask(Report(message, stacktrace, type));
}

std::string LogReporter::BuildQuery(const std::string& uuid, LogType type, const std::string& message,
                                    const std::string& stacktrace, const std::string& extra) {
  return "uuid=" + uuid + "&type=" + LogTypeName(type) + "&msg=" + WebRequest::EscapeFormValue(message) +
         "&trace=" + WebRequest::EscapeFormValue(stacktrace) + extra;
}

Task LogReporter::Report(std::string message, std::string stacktrace, LogType type) {
  const Sources& src = InstalledSources();
  const std::string base = Read(src.base_url);
  if (base.empty()) {
    if (!g_warned_no_address) Debug::LogWarning("LogReporter: no report address; reports are not sent");
    g_warned_no_address = true;
    co_return;
  }
  // The scripts' text may fail (a script error): the report goes without it.
  std::string extra;
  try {
    extra = Read(src.extra_param);
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("LogReporter: Main_GetLogReportParam failed: ") + e.what());
  }
  Handle<WebRequest> req = WebRequest::Get(base + kPath + BuildQuery(Read(src.uuid), type, message, stacktrace, extra));
  req->Send();
  co_await Done(req);
}

void LogReporter::RegisterType() {
  if (TypeRegistry::Get().Find("LogReporter")) return;
  RegisterComponentTypes();
  TypeBuilder<LogReporter>("LogReporter", Behaviour::StaticType).Factory();
}

}  // namespace lt
