// A value that cycles smoothly through a list of destinations: it moves towards the current
// destination by critically damped smoothing and, once within 0.01 of it, heads for the next,
// wrapping to the first after the last. Its owner calls Update once a frame.
//
// `dst_sequence` is the index (from 0) of the destination being approached; it starts at 1, so
// a value placed at its first destination heads for the second. With one destination the index
// wraps onto it; with none, Update changes nothing.
#pragma once

#include <vector>

namespace lt {

struct SmoothValuef {
  float current = 0;
  std::vector<float> dst;
  int dst_sequence = 1;
  float velocity = 0;
  float time_ = 0;  // smoothing time (seconds)

  // One smoothing step of `deltaTime` seconds (a zero delta moves nothing).
  void Update(float deltaTime);
  // Uses the frame's scaled delta.
  void Update();
};

}  // namespace lt
