#include "engine/stats/fps_counter.h"

#include "engine/core/time.h"
#include "engine/scene/game_object.h"

namespace lt {

void FPSCounter::Update() {
  const double d = Time::State().unscaledDeltaTime;
  if (!(d > 0)) return;  // no real time passed: nothing to measure
  accumulated_ += d;
  ++frames_;
  // Deltas arrive through float (1/30 is 0.033333335), so an interval may end a hair short.
  const double interval = updateInterval > 0 ? updateInterval : 0.5;
  const bool complete = accumulated_ + 1e-6 >= interval;
  if (complete || !measured_) fps_ = static_cast<float>(frames_ / accumulated_);
  if (complete) {
    measured_ = true;
    accumulated_ = 0;
    frames_ = 0;
  }
}

FPSCounter* FPSCounter::On(GameObject* go) {
  if (!go || !go->alive()) return nullptr;
  if (auto* c = go->GetComponent<FPSCounter>()) return c;
  return go->AddComponent<FPSCounter>();
}

void RegisterStatsTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterComponentTypes();
  TypeBuilder<FPSCounter>("FPSCounter", Behaviour::StaticType)
      .Factory()
      .Field("updateInterval", &FPSCounter::updateInterval);
}

}  // namespace lt
