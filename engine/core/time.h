// Frame time. Game time advances by the unscaled delta times the time scale; unscaled time
// and real time since start-up do not depend on the scale. Deterministic stepping (tests)
// feeds a chosen unscaled delta; the wall-clock loop feeds measured time.
#pragma once

namespace lt {

struct TimeState {
  int frameCount = 0;
  float time = 0;               // scaled game time since start
  float deltaTime = 0;          // scaled delta of this frame
  float unscaledTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float fixedTime = 0;
  double realtimeSinceStartup = 0;
  float maximumDeltaTime = 0.3333333f;  // scaled deltas are capped here, like a stalled frame
};

// The one time state; the World advances it.
TimeState& MutableTimeState();

namespace Time {
const TimeState& State();
inline int frameCount() { return State().frameCount; }
inline float time() { return State().time; }
inline float deltaTime() { return State().deltaTime; }
inline float unscaledTime() { return State().unscaledTime; }
inline float unscaledDeltaTime() { return State().unscaledDeltaTime; }
inline float fixedDeltaTime() { return State().fixedDeltaTime; }
inline double realtimeSinceStartup() { return State().realtimeSinceStartup; }
inline float timeScale() { return State().timeScale; }
void SetTimeScale(float s);  // negative values are refused (std::invalid_argument)
}  // namespace Time

}  // namespace lt
