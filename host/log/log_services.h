// What the log folder takes from the folders above it, each a small interface that its owner
// implements and wires once at start-up (host/service.h). An interface nobody wired reads as
// empty here: the exception reports then carry an empty field, and without a base address
// nothing is sent.
#pragma once

#include <string>

#include "host/service.h"

namespace lt {

// The exception reports' base address, without a trailing "/": the build's url_report.
// Provided by host/boot.
class ReportAddress {
 public:
  virtual ~ReportAddress() = default;
  virtual std::string ReportBaseUrl() = 0;
};

// The installation id (32 lowercase hexadecimal digits), the one id of this installation.
// Provided by host/sdk (the channel bridge's SDK.UUID); the script host reads it too.
class InstallationId {
 public:
  virtual ~InstallationId() = default;
  virtual std::string InstallationUUID() = 0;
};

// Text appended unchanged to every exception report's query: the scripts'
// "Main_GetLogReportParam". Provided by host/script.
class ReportParam {
 public:
  virtual ~ReportParam() = default;
  virtual std::string ExtraReportParam() = 0;
};

}  // namespace lt
