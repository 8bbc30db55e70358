// Per-item costs of the scene graph, the timer list and the frame loop at 1 000, 10 000 and
// 100 000 items, to show that each stays flat as the scene grows. Each case times a batch of
// kBatch operations on a scene that already holds N items (the batch is undone untimed, so
// every iteration sees the same N):
//   Create          GameObject::Create of new roots
//   DestroyOldest   DestroyImmediate of the oldest roots
//   DestroyNewest   DestroyImmediate of the newest roots
//   ChildAdd / ChildDestroyOldest   the same for the children of one parent
//   TimerRemoval    one TimerManager::Update that drops N/10 marked timers (per removed timer)
//   IdleFrame       one World::Step over N objects with an idle behaviour (per component), after
//                   the two frames that start them and find they have no per-frame work
//   ...Floor        the memory floor of the two walks above (see below)
// At the end it prints, per case, the cost per item at each size with the 1 000-item cost as
// the reference and the growth ratio 100 000 / 1 000 (goal: 1.5 or less). A whole frame over
// 200 000 objects (a behaviour on each) and 200 000 GameObject.New calls from a script are
// timed once each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/run_benchmarks.h"
#include "bind/lua_state.h"
#include "bind/engine_bind.h"
#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "host/data/timer_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

class Idle : public lt::Behaviour {};

struct Scene {
  lt::World world;
  std::vector<lt::Handle<lt::GameObject>> objects;  // oldest first
  lt::Handle<lt::GameObject> parent;
  explicit Scene(int n, bool asChildren) {
    if (asChildren) parent = lt::GameObject::Create("parent");
    objects.reserve(static_cast<size_t>(n + kBatch));
    for (int i = 0; i < n; ++i) objects.push_back(Make());
  }
  lt::Handle<lt::GameObject> Make() {
    lt::Handle<lt::GameObject> g = lt::GameObject::Create("o");
    if (parent) g->transform()->SetParent(parent->transform(), false);
    return g;
  }
};

void Create(benchmark::State& state, bool asChildren) {
  Scene s(static_cast<int>(state.range(0)), asChildren);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) s.objects.push_back(s.Make());
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    for (int i = 0; i < kBatch; ++i) {
      lt::DestroyImmediate(s.objects.back().get());
      s.objects.pop_back();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void DestroyOldest(benchmark::State& state, bool asChildren) {
  Scene s(static_cast<int>(state.range(0)), asChildren);
  size_t oldest = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) lt::DestroyImmediate(s.objects[oldest + static_cast<size_t>(i)].get());
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    for (int i = 0; i < kBatch; ++i) {
      s.objects[oldest++].reset();
      s.objects.push_back(s.Make());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void DestroyNewest(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    size_t n = s.objects.size();
    auto t0 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) lt::DestroyImmediate(s.objects[n - 1 - i].get());
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    s.objects.resize(n - kBatch);
    for (int i = 0; i < kBatch; ++i) s.objects.push_back(s.Make());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Create(benchmark::State& state) { Create(state, false); }
void BM_DestroyOldest(benchmark::State& state) { DestroyOldest(state, false); }
void BM_DestroyNewest(benchmark::State& state) { DestroyNewest(state); }
void BM_ChildAdd(benchmark::State& state) { Create(state, true); }
void BM_ChildDestroyOldest(benchmark::State& state) { DestroyOldest(state, true); }

void BM_TimerRemoval(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lt::TimerManager tm;
  std::vector<lt::TimerManager::TimerPtr> timers;
  for (int i = 0; i < n; ++i) {
    timers.push_back(tm.Add(std::string("bench")));
    timers.back()->loop_forever_ = true;
    timers.back()->SetDuration(1000);
  }
  const int removed = n / 10;
  for (auto _ : state) {
    for (int i = 0; i < removed; ++i) tm.Remove(timers[static_cast<size_t>(i) * 10]);
    auto t0 = Clock::now();
    tm.Update(0.02f);
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    for (int i = 0; i < removed; ++i) {  // replace them: the list keeps n timers
      auto t = tm.Add(std::string("bench"));
      t->loop_forever_ = true;
      t->SetDuration(1000);
      timers[static_cast<size_t>(i) * 10] = t;
    }
  }
  state.SetItemsProcessed(state.iterations() * removed);
}

void BM_IdleFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Scene s(n, false);
  for (auto& g : s.objects) g->AddComponent<Idle>();
  s.world.Step(0.02f);  // Start
  s.world.Step(0.02f);  // the first calls find the phases without work (once per component)
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.world.Step(0.02f);
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The memory floor the two walks above are compared with: the same number of heap objects of
// the same sizes, allocated in the same interleaving, touched in the same pattern (a frame
// reads each component and its object in four passes; an Update reads each timer once) with
// no work at all. Past the cache size both pay the same misses; what the engine adds on top is
// the ratio printed at the end.
struct FloorObject {
  char bytes[sizeof(lt::GameObject)];
  bool flag = true;
};
struct FloorComponent {
  char bytes[sizeof(Idle)];
  FloorObject* object = nullptr;
  int refs = 1;
  bool flag = true;
};

void BM_IdleFrameFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<FloorObject>> objects;
  std::vector<std::unique_ptr<char[]>> transforms;  // a scene object's Transform sits between
  std::vector<FloorComponent*> components;
  std::vector<std::unique_ptr<FloorComponent>> owned;
  for (int i = 0; i < n; ++i) {
    objects.push_back(std::make_unique<FloorObject>());
    transforms.push_back(std::make_unique<char[]>(sizeof(lt::Transform)));
    owned.push_back(std::make_unique<FloorComponent>());
    owned.back()->object = objects.back().get();
    components.push_back(owned.back().get());
  }
  long long seen = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int pass = 0; pass < 4; ++pass)
      for (FloorComponent* c : components) {
        ++c->refs;
        seen += c->flag && c->object->flag;
        --c->refs;
      }
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(seen);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TimerRemovalFloor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  struct FloorTimer {
    char bytes[sizeof(lt::TimerManager::Timer)];
    float elapsed = 0;
    bool valid = true;
  };
  std::vector<std::shared_ptr<FloorTimer>> timers;
  std::vector<std::string> traces;  // each timer's trace is allocated beside it
  for (int i = 0; i < n; ++i) {
    timers.push_back(std::make_shared<FloorTimer>());
    traces.emplace_back(64, 'x');
  }
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t i = timers.size(); i-- > 0;)
      if (timers[i]->valid) timers[i]->elapsed += 0.02f;
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.SetItemsProcessed(state.iterations() * (n / 10));
}

const std::vector<int64_t> kSizes = {1000, 10000, 100000};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
}

BENCHMARK(BM_Create)->Apply(Sizes);
BENCHMARK(BM_DestroyOldest)->Apply(Sizes);
BENCHMARK(BM_DestroyNewest)->Apply(Sizes);
BENCHMARK(BM_ChildAdd)->Apply(Sizes);
BENCHMARK(BM_ChildDestroyOldest)->Apply(Sizes);
BENCHMARK(BM_TimerRemoval)->Apply(Sizes);
BENCHMARK(BM_IdleFrame)->Apply(Sizes);
BENCHMARK(BM_IdleFrameFloor)->Apply(Sizes);
BENCHMARK(BM_TimerRemovalFloor)->Apply(Sizes);

// Keeps each run's time per item so that the sizes can be compared at the end.
class GrowthReporter : public lt::bench::PerItemReporter {
 public:
  void PrintGrowth() const {
    std::printf("\nCost per item (reference: the cost at 1000 items; goal: ratio 100000/1000 <= 1.5)\n");
    for (const auto& [family, bySize] : perItemNs_) {
      std::printf("  %-20s", family.c_str());
      lt::bench::PrintGrowthRow(bySize, 1000, 100000, 1.5);
    }
    std::printf("Against the memory floor (the same objects touched with no work; ratio engine / floor):\n");
    for (const char* family : {"IdleFrame", "TimerRemoval"}) {
      auto ours = perItemNs_.find(family), floor = perItemNs_.find(std::string(family) + "Floor");
      if (ours == perItemNs_.end() || floor == perItemNs_.end()) continue;
      std::printf("  %-20s", family);
      for (const auto& [n, ns] : ours->second) {
        auto f = floor->second.find(n);
        if (f != floor->second.end() && f->second > 0) std::printf("  %6lld: %5.2f", n, ns / f->second);
      }
      std::printf("\n");
    }
  }
};

// One frame over 200 000 objects, and 200 000 GameObject.New calls from a script, each once.
void WholeScene() {
  {
    lt::World world;
    std::vector<lt::Handle<lt::GameObject>> objects;
    auto t0 = Clock::now();
    for (int i = 0; i < 200000; ++i) {
      objects.push_back(lt::GameObject::Create("o"));
      objects.back()->AddComponent<Idle>();
    }
    auto t1 = Clock::now();
    world.Step(0.02f);
    auto t2 = Clock::now();
    world.Step(0.02f);
    auto t3 = Clock::now();
    world.Step(0.02f);
    auto t4 = Clock::now();
    std::printf(
        "200000 objects with an idle behaviour each: created in %.1f ms (%.2f us each), the first frame "
        "(Start) %.2f ms, the second (the idle phases found) %.2f ms, the third %.3f ms\n",
        Seconds(t0, t1) * 1e3, Seconds(t0, t1) * 1e6 / 200000, Seconds(t1, t2) * 1e3, Seconds(t2, t3) * 1e3,
        Seconds(t3, t4) * 1e3);
  }
  {
    lt::World world;
    lt::LuaState lua;
    lt::bind::RegisterEngine(lua.L());
    auto t0 = Clock::now();
    lua.DoString("for i = 1, 200000 do GameObject.New('o') end", "=bench");
    auto t1 = Clock::now();
    world.Step(0.02f);
    auto t2 = Clock::now();
    std::printf("200000 GameObject.New calls from a script: %.1f ms (%.2f us each), then a frame %.2f ms\n",
                Seconds(t0, t1) * 1e3, Seconds(t0, t1) * 1e6 / 200000, Seconds(t1, t2) * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  lt::Debug::SetConsoleSink([](lt::LogType, std::string_view) {});
  GrowthReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter);
  reporter.PrintGrowth();
  WholeScene();
  return 0;
}
