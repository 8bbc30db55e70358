// Test stand-ins for the services host folders take from one another (host/service.h).
//   ScopedService<I> s(&standIn);  wires a stand-in for the life of `s`, then puts back
//                                  whatever was wired before
//   ReportSources                  the exception reports' three services from functions (an
//                                  empty function reads as empty)
#pragma once

#include <functional>
#include <string>

#include "host/log/log_services.h"
#include "host/service.h"

namespace lt::test {

template <class Interface>
class ScopedService {
 public:
  explicit ScopedService(Interface* standIn) : before_(Service<Interface>::Find()) {
    Service<Interface>::Provide(standIn);
  }
  ~ScopedService() { Service<Interface>::Provide(before_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Interface* before_;
};

struct ReportSources final : ReportAddress, InstallationId, ReportParam {
  std::function<std::string()> base_url, uuid, extra_param;

  std::string ReportBaseUrl() override { return base_url ? base_url() : std::string(); }
  std::string InstallationUUID() override { return uuid ? uuid() : std::string(); }
  std::string ExtraReportParam() override { return extra_param ? extra_param() : std::string(); }
};

}  // namespace lt::test
