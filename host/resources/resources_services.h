// What the resource manager takes from the folders above it, each a small interface that its
// owner implements and wires once at start-up (host/service.h).
#pragma once

#include <string>

#include "host/resources/hot_res_manager.h"
#include "host/service.h"

namespace lt {

// Late unpacking: makes sure the unpacked file `path`/`abname` of a catalogue item that is
// still waiting in an archive exists before GetBundle opens it (unpacking it at once when it
// is not there yet). Provided by host/boot, which owns the late unpacking; not wired: there is
// nothing to wait for.
class LateUnpacking {
 public:
  virtual ~LateUnpacking() = default;
  virtual void UnZipNow(HotResManager::Item& item, const std::string& path, const std::string& abname) = 0;
};

}  // namespace lt
