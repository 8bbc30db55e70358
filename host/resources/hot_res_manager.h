// The resource manager's switches that the boot sequence reads. The catalogue, bundle reads
// and the rest of the resource manager build on this header.
#pragma once

namespace lt {

class HotResManager {
 public:
  // The build's content-update switch: false runs the packaged content as it is, with nothing
  // compared, downloaded or unpacked.
  static inline bool UseHotBundle = true;
};

}  // namespace lt
