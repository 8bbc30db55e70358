// What the channel SDK bridge takes from the folders above it, each a small interface that its
// owner implements and wires once at start-up (host/service.h).
#pragma once

#include <string>

#include "host/service.h"

namespace lt {

// Start-up step reports to the collector (steps 1 and 5 come from the bridge). Provided by
// host/boot, which sends them as tasks of the boot object; not wired: the report is dropped.
class StepReports {
 public:
  virtual ~StepReports() = default;
  virtual void ReportStep(int step, const std::string& desc) = 0;
};

}  // namespace lt
