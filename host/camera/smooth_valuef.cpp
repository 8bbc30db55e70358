#include "host/camera/smooth_valuef.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/math/mathf.h"

namespace lt {

void SmoothValuef::Update(float deltaTime) {
  if (dst.empty()) return;
  const int n = static_cast<int>(dst.size());
  // A script may have written any index: bring it back onto the list first.
  dst_sequence = ((dst_sequence % n) + n) % n;
  if (std::fabs(current - dst[static_cast<size_t>(dst_sequence)]) < 0.01f) {
    dst_sequence = (dst_sequence + 1) % n;
    velocity = 0;
  }
  current = Mathf::SmoothDamp(current, dst[static_cast<size_t>(dst_sequence)], velocity, time_, deltaTime);
}

void SmoothValuef::Update() { Update(Time::deltaTime()); }

}  // namespace lt
