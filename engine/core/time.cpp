#include "engine/core/time.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lt {

TimeState& MutableTimeState() {
  static TimeState state;
  return state;
}

namespace Time {
const TimeState& State() { return MutableTimeState(); }
void SetTimeScale(float s) {
  // An infinite scale would make every game-time sum infinite at once (and every wait on
  // game time end or never end); NaN compares false everywhere.
  if (!std::isfinite(s) || s < 0.0f)
    throw std::invalid_argument("time scale must be a finite number of 0 or more, got " + std::to_string(s));
  MutableTimeState().timeScale = s;
}
}  // namespace Time

}  // namespace lt
