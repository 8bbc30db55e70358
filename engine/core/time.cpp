#include "engine/core/time.h"

#include <stdexcept>

namespace lt {

TimeState& MutableTimeState() {
  static TimeState state;
  return state;
}

namespace Time {
const TimeState& State() { return MutableTimeState(); }
void SetTimeScale(float s) {
  if (!(s >= 0.0f)) throw std::invalid_argument("time scale must be 0 or more");
  MutableTimeState().timeScale = s;
}
}  // namespace Time

}  // namespace lt
