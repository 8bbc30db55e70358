// What the central logic takes from the folders above it, each a small interface that its
// owner implements and wires once at start-up (host/service.h).
#pragma once

#include <optional>
#include <string>

#include "host/service.h"

namespace lt {

// The pack-archive decoder thread, stopped when the central logic object is destroyed.
// Provided by host/boot, which owns the decoder; not wired: there is no thread to stop.
class ArchiveDecoder {
 public:
  virtual ~ArchiveDecoder() = default;
  virtual void StopDecoder() = 0;
};

// Entries of the descriptor bundle ("pb"), read by name. Provided by host/resources; not
// wired: every entry reads as missing.
class DescriptorSource {
 public:
  virtual ~DescriptorSource() = default;
  virtual std::optional<std::string> ReadDescriptor(const std::string& name) = 0;
};

}  // namespace lt
