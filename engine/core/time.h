// Frame time. Game time advances by the unscaled delta times the time scale; unscaled time
// and real time since start-up do not depend on the scale. Deterministic stepping (tests)
// feeds a chosen unscaled delta; the wall-clock loop feeds measured time.
//
// The running sums are doubles: a float stops changing once a frame's delta falls below half
// its spacing (past 2^19 s with 60 frames a second), after which game time would stand still
// and a fixed-step catch-up could never end. A bot client runs for weeks, so the sums keep
// 52 bits; the deltas handed to components are still read as float where that is their type.
#pragma once

namespace lt {

struct TimeState {
  int frameCount = 0;
  double time = 0;       // scaled game time since start
  double deltaTime = 0;  // scaled delta of this frame
  double unscaledTime = 0;
  double unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  double fixedTime = 0;
  double realtimeSinceStartup = 0;
  float maximumDeltaTime = 0.3333333f;  // scaled deltas are capped here, like a stalled frame
  // The most fixed steps one frame runs. Past it the fixed clock drops the rest of its
  // backlog and starts again from the frame's time, so a huge time scale or a stalled frame
  // costs a bounded number of FixedUpdate passes instead of stalling the frame loop. At time
  // scale 1 the capped delta needs at most 17 steps of 0.02 s, far below it.
  int maximumFixedStepsPerFrame = 100;
};

// The one time state; the World advances it.
TimeState& MutableTimeState();

namespace Time {
const TimeState& State();
inline int frameCount() { return State().frameCount; }
inline double time() { return State().time; }
inline float deltaTime() { return static_cast<float>(State().deltaTime); }
inline double unscaledTime() { return State().unscaledTime; }
inline float unscaledDeltaTime() { return static_cast<float>(State().unscaledDeltaTime); }
inline float fixedDeltaTime() { return State().fixedDeltaTime; }
inline double realtimeSinceStartup() { return State().realtimeSinceStartup; }
inline float timeScale() { return State().timeScale; }
// Negative, infinite and NaN scales are refused (std::invalid_argument naming the value); the
// scale in force stays.
void SetTimeScale(float s);
}  // namespace Time

}  // namespace lt
