// Animation events per creature per frame at 100, 1 000 and 10 000 creatures, each with an
// animator and an event emitter cycling stand -> run -> an attack with hits, a shake, a sound
// and its end, printed next to the animator-only loop over the same creatures in the same run
// (goal: the events add at most 1x the animator's own cost; flat as N grows, growth ratio
// 10 000 / 100 at most 1.5). Also prints how many event tables were built for the one
// controller (goal: one per creature holding one at a time: the creatures of a later round take
// the tables the earlier round gave back, so 10 000 in all, not 11 100).
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/assets/animation.h"
#include "engine/assets/asset.h"
#include "engine/scene/game_object.h"
#include "host/avatar/animation_event_simulator.h"
#include "host/logic/premier.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lt;

const char* kController = R"({
  "clips": [{"name": "stand", "length": 2.0, "loop": true}, {"name": "run", "length": 0.8, "loop": true},
            {"name": "attack1", "length": 1.2}],
  "states": [{"name": "stand", "clip": "stand"}, {"name": "run", "clip": "run"}, {"name": "attack1", "clip": "attack1"}]
})";

struct Creature final : AnimationEventSink {
  Handle<GameObject> go;
  Animator* animator = nullptr;
  AnimationEventSimulator sim;
  int heard = 0;
  GameObject* EventOwner() override { return go.get(); }
  void OnAnimationHit() override { ++heard; }
  void OnAnimationShake(float, float) override { ++heard; }
  void OnAnimationSound(const std::string&) override { ++heard; }
  void OnAnimationInterrupted() override { ++heard; }
  void OnAnimationEnd() override { ++heard; }
};

const char* kCycle[] = {"stand", "run", "attack1"};

// µs per creature per frame over `frames` frames of 1/30 s: the animator alone, or with events.
double PerCreatureMicros(std::vector<std::unique_ptr<Creature>>& cs, int frames, bool events) {
  const float dt = 1.0f / 30;
  auto start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    const bool switching = f % 20 == 0;
    for (auto& c : cs) {
      if (switching) {
        const char* next = kCycle[(f / 20) % 3];
        c->animator->Play(next);
        if (events) c->sim.Play(next, 1.0f);
      }
      c->animator->Advance(dt);
      if (events) c->sim.Update(dt);
    }
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames / cs.size();
}

}  // namespace

int main() {
  RegisterAssetTypes();
  Premier& p = Premier::Instance();
  data::CreatureMotionConfigItem row;
  row.set_id(1);
  row.set_modelname("bench_ctrl");
  row.set_animationname("attack1");
  row.add_damageframe(0.3f);
  row.add_damageframe(0.6f);
  row.add_shakeframe(0.3f);
  row.add_shakerange(0.5f);
  row.add_shaketime(0.2f);
  row.add_soundframe(0.1f);
  row.add_soundfile("swing");
  row.set_interruptframe(0.5f);
  p.animation_events_ex["bench_ctrl"] = {row};
  Handle<AnimatorController> ctrl = AnimatorController::Decode(kController, "Bench_Ctrl");

  std::printf("animation events, stand -> run -> attack1 every 20 frames of 1/30 s\n");
  double first = 0, last = 0;
  int built = 0;
  for (int n : {100, 1000, 10000}) {
    std::vector<std::unique_ptr<Creature>> cs;
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<Creature>();
      c->go = GameObject::Create("c");
      c->animator = c->go->AddComponent<Animator>();
      c->animator->set_runtimeAnimatorController(ctrl);
      c->sim.Create(c.get());
      cs.push_back(std::move(c));
    }
    built = AnimationEventSimulator::TablesBuilt();
    const int frames = n >= 10000 ? 120 : 600;
    const double animatorOnly = PerCreatureMicros(cs, frames, false);
    const double withEvents = PerCreatureMicros(cs, frames, true);
    const double added = withEvents - animatorOnly;
    std::printf(
        "  %5d creatures: animator only %.4f us, with events %.4f us per creature per frame; "
        "events add %.2fx the animator's cost (goal <= 1)\n",
        n, animatorOnly, withEvents, added / animatorOnly);
    if (n == 100) first = withEvents;
    last = withEvents;
    for (auto& c : cs) c->sim.Reset();  // tables back to the cache for the next round
  }
  std::printf("  growth 10000 / 100: %.2f (goal <= 1.5)\n", last / first);
  std::printf(
      "  event tables built for the one controller: %d for rounds of 100, 1000 and 10000 creatures "
      "(goal: 10000, the later rounds reusing what the earlier gave back)\n",
      built);
  p.animation_events_ex.clear();
  return 0;
}
