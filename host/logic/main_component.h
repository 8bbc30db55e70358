// Main: the main component, attached by the boot object at hand-over. Its creation finishes
// the central logic object's set-up; each frame it runs the speed check, drains the receive
// queue into the script modules (Premier::ProcessNetMessage) and advances the timer list by
// the frame's game time. A failing message handler ends the frame step: the error is logged
// and the timer list is not advanced that frame.
//
// The speed check (our own): over windows of at least 5 s of wall time, the game's unscaled
// clock must not run ahead of the wall clock by more than 20 % plus half a second. A client
// whose frame clock is sped up trips it: Premier::SetCheater() raises the verdict and closes
// the connection. Frames fed with chosen deltas (tests) never span a whole window in practice,
// and the check can be switched off with the setting `speed_check = 0`.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/scene/component.h"

namespace lt {

class SpeedCheck {
 public:
  static constexpr double kWindowSeconds = 5.0;
  // Feeds one frame: the game's unscaled time and a wall-clock reading, both in seconds.
  // Returns true when the window just closed over a clock running too fast.
  bool Feed(double gameSeconds, double wallSeconds);
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  double game0_ = 0, wall0_ = 0;
};

class Main : public Behaviour {
  LT_OBJECT(Main)
 public:
  void Awake() override;
  void Update() override;

  // The wall clock of the speed check in seconds, replaceable by tests.
  void SetWallClock(std::function<double()> clock) { wall_clock_ = std::move(clock); }

  static void RegisterType();

 private:
  SpeedCheck speed_;
  bool speed_check_enabled_ = true;
  std::function<double()> wall_clock_;
};

}  // namespace lt
