// FPSCounter: the frame-rate counter of the logic scene object. It measures frames per second
// over intervals of `updateInterval` seconds (0.5 by default) of unscaled time, so a paused
// or slowed game still reads its real frame rate, and a run stepped with a fixed delta reads
// a fixed rate (30 at 1/30 s). Until the first interval is complete it reads the frames so far
// over their time, 0 before any frame.
//
// It is also the host of the scripts' long-running frame tasks (web posts, asynchronous loads
// and the like): StartTask on it runs a task once per frame until it ends, while its object
// lives and is active (a disabled counter keeps its tasks running but stops measuring).
#pragma once

#include "engine/scene/component.h"

namespace lt {

class GameObject;

class FPSCounter : public Behaviour {
  LT_OBJECT(FPSCounter)
 public:
  float updateInterval = 0.5f;  // seconds of unscaled time per measurement (serialised)

  float fps() const { return fps_; }
  void Update() override;

  // The counter on `go`, added when missing; null when `go` is null or destroyed.
  static FPSCounter* On(GameObject* go);

 private:
  double accumulated_ = 0;
  int frames_ = 0;
  float fps_ = 0;
  bool measured_ = false;  // an interval has completed: fps_ holds its rate
};

// Registers FPSCounter after the scene types. Idempotent.
void RegisterStatsTypes();

}  // namespace lt
