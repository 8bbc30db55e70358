// Physics costs:
//   MeshRaycast/N   one ray cast on a MeshCollider's triangle hierarchy of N triangles
//   BruteRaycast/N  the same rays tested against every triangle (the reference)
//   TriggerPass/N   one trigger pass over N colliders spread through space, a tenth of the
//                   bodies moving each pass (per collider)
// The mesh is a rolling height field; the rays are random, half straight down (the terrain
// snap) and half oblique across it. At the end it prints the hierarchy's cost against the
// brute-force reference at 10 000 and 100 000 triangles, and the trigger pass's cost per
// collider at 100, 1 000 and 10 000 with the 100-collider cost as the reference (goal: ratio
// 10000/100 <= 1.5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_table.h"
#include "bench/run_benchmarks.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace {

using lt::Vector3;

// A grid height field with about `triangles` triangles over 200 x 200 units.
std::shared_ptr<const lt::physics::TriangleMesh> Terrain(int triangles) {
  int side = static_cast<int>(std::sqrt(triangles / 2.0));
  std::vector<Vector3> v;
  std::vector<int> idx;
  float step = 200.0f / side;
  for (int z = 0; z <= side; ++z)
    for (int x = 0; x <= side; ++x) {
      float fx = x * step - 100, fz = z * step - 100;
      v.push_back({fx, 3 * std::sin(fx * 0.1f) * std::cos(fz * 0.13f), fz});
    }
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) {
      int a = z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, d, a, d, b});
    }
  return lt::physics::TriangleMesh::Make(std::move(v), std::move(idx));
}

struct Rays {
  std::vector<Vector3> origins, dirs;
  explicit Rays(int n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-100, 100), unit(-1, 1);
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0) {
        origins.push_back({pos(rng), 1000, pos(rng)});
        dirs.push_back({0, -1, 0});
      } else {
        origins.push_back({pos(rng), 20, pos(rng)});
        dirs.push_back(Vector3(unit(rng), -0.3f, unit(rng)).normalized());
      }
    }
  }
};

const lt::physics::TriangleMesh& MeshOf(int n) {
  static std::map<int, std::shared_ptr<const lt::physics::TriangleMesh>> meshes;
  auto& m = meshes[n];
  if (!m) m = Terrain(n);
  return *m;
}

void BM_MeshRaycast(benchmark::State& state) {
  const auto& mesh = MeshOf(static_cast<int>(state.range(0)));
  Rays rays(4096);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    lt::physics::TriangleMesh::Hit h;
    hits += mesh.Raycast(rays.origins[i], rays.dirs[i], INFINITY, &h);
    i = (i + 1) & 4095;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeshRaycast)->Arg(10000)->Arg(100000);

void BM_BruteRaycast(benchmark::State& state) {
  const auto& mesh = MeshOf(static_cast<int>(state.range(0)));
  Rays rays(4096);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    lt::physics::TriangleMesh::Hit h;
    hits += mesh.RaycastBruteForce(rays.origins[i], rays.dirs[i], INFINITY, &h);
    i = (i + 1) & 4095;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteRaycast)->Arg(10000)->Arg(100000);

void BM_TriggerPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lt::World world;
  std::vector<lt::Handle<lt::GameObject>> objects;
  std::vector<lt::Transform*> movers;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
  // A cube of cells 3 units apart; every collider about 1.5 across, so neighbours sometimes touch.
  int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(n))));
  for (int i = 0; i < n; ++i) {
    int x = i % side, y = (i / side) % side, z = i / (side * side);
    lt::Handle<lt::GameObject> go = lt::GameObject::Create("c");
    go->transform()->set_position({x * 3.0f + jitter(rng), y * 3.0f + jitter(rng), z * 3.0f + jitter(rng)});
    lt::Collider* c;
    if (i % 2 == 0) {
      auto* b = go->AddComponent<lt::BoxCollider>();
      b->size = {1.5f, 1.5f, 1.5f};
      c = b;
    } else {
      auto* s = go->AddComponent<lt::SphereCollider>();
      s->radius = 0.8f;
      c = s;
    }
    c->isTrigger = i % 3 == 0;
    if (i % 4 == 1) {
      go->AddComponent<lt::Rigidbody>()->isKinematic = true;
      if (movers.size() * 10 < static_cast<size_t>(n)) movers.push_back(go->transform());
    }
    objects.push_back(go);
  }
  lt::Physics::UpdateTriggers();
  float sign = 1;
  for (auto _ : state) {
    for (lt::Transform* t : movers) t->set_position(t->position() + Vector3(0.7f * sign, 0, 0));
    sign = -sign;
    lt::Physics::UpdateTriggers();
  }
  state.counters["pairs"] = static_cast<double>(lt::Physics::TriggerPairCount());
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TriggerPass)->Arg(100)->Arg(1000)->Arg(10000);

class RatioReporter : public lt::bench::PerItemReporter {
 public:
  void PrintRatios() const {
    std::printf("\nMeshCollider ray cast on the hierarchy against the brute-force test of every triangle\n");
    auto h = perItemNs_.find("MeshRaycast"), b = perItemNs_.find("BruteRaycast");
    if (h != perItemNs_.end() && b != perItemNs_.end())
      for (const auto& [n, ns] : h->second) {
        auto ref = b->second.find(n);
        if (ref != b->second.end() && ns > 0)
          std::printf(
              "  %7lld triangles: hierarchy %9.1f ns, brute force (reference) %12.1f ns, ratio %.5f (%.0fx faster)\n",
              n, ns, ref->second, ns / ref->second, ref->second / ns);
      }
    auto t = perItemNs_.find("TriggerPass");
    if (t != perItemNs_.end()) {
      std::printf("Trigger pass per collider (reference: the cost at 100; goal: ratio 10000/100 <= 1.5)\n ");
      lt::bench::PrintGrowthRow(t->second, 100, 10000, 1.5, 7);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  lt::Debug::SetConsoleSink([](lt::LogType, std::string_view) {});
  lt::RegisterPhysicsTypes();
  RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter);
  reporter.PrintRatios();
  return 0;
}
