// Effects at 100, 1 000 and 10 000:
//   FollowFrame   one World::Step with N live effects, each following a parent of its own that
//                 moved before the frame (untimed), so every effect is placed again (the
//                 controller's end-of-frame step through its end-of-frame task), per effect
//   FollowFloor   the same N end-of-frame steps called directly in a loop (no frame loop, no
//                 task): the reference the frame's cost per effect is compared with
//   PoolCycle     Spawn + Despawn of one effect template from a pool that already has N
//                 instances out, per pair
//   CloneCycle    Instantiate + DestroyImmediate of the same template with N clones alive, per
//                 pair: the reference of the pool
// At the end it prints the cost per effect at each size with the growth ratio 10 000 / 100
// (goal: 1.5 or less, flat), the frame against the floor, and the pool against the clones
// (goal: the pool cheaper, ratio below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/run_benchmarks.h"
#include "engine/assets/template.h"
#include "engine/core/log.h"
#include "engine/pool/spawn_pool.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "host/avatar/particle_system_controler.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 100;

double Ns(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::nano>(b - a).count(); }

// An effect as content makes them: the controller on the root, a particle system and a trail.
const char* kEffect = R"({
  "root": {
    "name": "fire",
    "components": [{"type": "ParticleSystemControler", "fields": {"lifeTime": -1}},
                   {"type": "TrailRenderer"}],
    "children": [{"name": "flame", "components": [{"type": "ParticleSystem"}]},
                 {"name": "smoke", "components": [{"type": "ParticleSystem"}]}]
  }
})";

// The follow cases carry the controller alone, so that the frame is the end-of-frame pass and
// not the particle systems' own updates.
const char* kBareEffect = R"({
  "root": {"name": "fire", "components": [{"type": "ParticleSystemControler", "fields": {"lifeTime": -1}}]}
})";

struct Effects {
  lt::World world;
  lt::Handle<lt::Template> tpl;
  lt::Handle<lt::GameObject> poolObject = lt::GameObject::Create("fx");
  lt::SpawnPool* pool = poolObject->AddComponent<lt::SpawnPool>();
  std::vector<lt::Handle<lt::GameObject>> parents;
  std::vector<lt::ParticleSystemControler*> controllers;

  // N effects out of the pool, each following a parent of its own when `follow`.
  Effects(int n, bool follow) : tpl(lt::Template::Decode(follow ? kBareEffect : kEffect, "fire")) {
    pool->AddTemplate(tpl.get());
    for (int i = 0; i < n; ++i) {
      lt::Transform* t = pool->Spawn("fire");
      auto* c = t->gameObject()->GetComponent<lt::ParticleSystemControler>();
      if (follow) {
        parents.push_back(lt::GameObject::Create("parent"));
        parents.back()->transform()->set_position({static_cast<float>(i), 0, 0});
        c->set_Parent(parents.back()->transform());
      }
      controllers.push_back(c);
    }
    world.Step(1.0f / 30);  // Start and the first end-of-frame pass
  }
  void MoveParents(float z) {
    for (const lt::Handle<lt::GameObject>& p : parents) {
      lt::Vector3 at = p->transform()->position();
      p->transform()->set_position({at.x, 0, z});
    }
  }
};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {100, 1000, 10000}) b->Arg(n);
  b->UseManualTime()->Iterations(30);
}

void BM_FollowFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Effects fx(n, true);
  float x = 0;
  for (auto _ : state) {
    fx.MoveParents(x += 0.1f);  // untimed: the parents walk, the effects must follow
    auto t0 = Clock::now();
    fx.world.Step(1.0f / 30);
    state.SetIterationTime(Ns(t0, Clock::now()) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FollowFrame)->Apply(Sizes);

void BM_FollowFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Effects fx(n, true);
  float x = 0;
  for (auto _ : state) {
    fx.MoveParents(x += 0.1f);
    auto t0 = Clock::now();
    for (lt::ParticleSystemControler* c : fx.controllers) c->EndOfFrameStep();
    state.SetIterationTime(Ns(t0, Clock::now()) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FollowFloor)->Apply(Sizes);

void BM_PoolCycle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Effects fx(n, false);
  std::vector<lt::GameObject*> batch(kBatch);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) batch[i] = fx.pool->Spawn("fire")->gameObject();
    for (int i = 0; i < kBatch; ++i) fx.pool->Despawn(batch[i]);
    state.SetIterationTime(Ns(t0, Clock::now()) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolCycle)->Apply(Sizes);

void BM_CloneCycle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lt::World world;
  lt::Handle<lt::Template> tpl = lt::Template::Decode(kEffect, "fire");
  std::vector<lt::Handle<lt::GameObject>> alive;
  for (int i = 0; i < n; ++i) alive.push_back(lt::Instantiate(*tpl));
  world.Step(1.0f / 30);
  std::vector<lt::Handle<lt::GameObject>> batch(kBatch);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) batch[i] = lt::Instantiate(*tpl);
    for (int i = 0; i < kBatch; ++i) lt::DestroyImmediate(batch[i].get());
    state.SetIterationTime(Ns(t0, Clock::now()) / 1e9);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CloneCycle)->Apply(Sizes);

class RatioReporter : public lt::bench::PerItemReporter {
 public:
  void PrintRatios() const {
    std::printf("\nCost per effect (reference: the cost at 100; goal: ratio 10000/100 <= 1.5)\n");
    for (const auto& [family, bySize] : perItemNs_) {
      std::printf("  %-12s", family.c_str());
      lt::bench::PrintGrowthRow(bySize, 100, 10000, 1.5);
    }
    Compare("FollowFrame", "FollowFloor", "the frame loop's end-of-frame step against calling it directly");
    Compare("PoolCycle", "CloneCycle", "pool spawn + despawn against Instantiate + DestroyImmediate (goal < 1)");
  }

 private:
  void Compare(const char* ours, const char* ref, const char* what) const {
    auto o = perItemNs_.find(ours), f = perItemNs_.find(ref);
    if (o == perItemNs_.end() || f == perItemNs_.end()) return;
    std::printf("%s / %s: %s\n ", ours, ref, what);
    for (const auto& [n, ns] : o->second) {
      auto r = f->second.find(n);
      if (r != f->second.end() && r->second > 0)
        std::printf("  %6lld: %8.1f / %8.1f ns = %5.2f", n, ns, r->second, ns / r->second);
    }
    std::printf("\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  lt::Debug::SetConsoleSink([](lt::LogType, std::string_view) {});
  lt::RegisterAvatarTypes();
  RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter);
  reporter.PrintRatios();
  return 0;
}
