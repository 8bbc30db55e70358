// Navigation meshes against bare Detour on the same baked mesh: a 200 x 200 floor with square
// obstacles (holes), baked once.
//   SamplePosition   NavMesh.SamplePosition            vs  BareNearest: dtNavMeshQuery::findNearestPoly
//   SetDestination   NavMeshAgent::SetDestination      vs  BarePath: two findNearestPoly and a findPath
//   Agents/N         one frame of N walking agents     vs  BareCrowd/N: dtCrowd::update of N agents
//                    (crowd, transforms, arrival)          with the same parameters (per agent)
//   Bake             NavMeshData::Bake, per source triangle (no reference)
// Goals: SamplePosition and SetDestination <= 1.2x their references; Agents <= 1.5x the bare
// crowd; the per-agent cost at 10 000 over the one at 100 <= 1.5.
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "bench/ratio_table.h"
#include "bench/run_benchmarks.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace {

using lt::Vector3;

// An indexed triangle list: each three consecutive entries of triangles are indices into vertices,
// so triangles.size() / 3 is the triangle count the bake figures use.
struct Source {
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
};

// 2 m quads over 200 x 200, leaving out a 4 x 4 m block in every 20 x 20 m square.
Source Floor() {
  Source s;
  const int n = 100;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) s.vertices.push_back({x * 2.0f - 100, 0, z * 2.0f - 100});
  // The grid has 100 x 100 cells. Skipping cells 4 and 5 of each ten in both directions drops 4
  // quads per square, 400 in all, which leaves 9600 quads or 19200 triangles.
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      if (x % 10 >= 4 && x % 10 < 6 && z % 10 >= 4 && z % 10 < 6) continue;
      // a is the cell's corner at low x and z, b the vertex one row further in z. Cell (0, 0)
      // gives a = 0, b = 101 and the triangles 0, 101, 102 and 0, 102, 1. Both wind so that their
      // normal points up (+Y); keep that order when changing the grid.
      const int a = z * (n + 1) + x, b = a + n + 1;
      s.triangles.insert(s.triangles.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  return s;
}

// Shared by the common mesh and BM_Bake, so the timed bake is the same work that produced the mesh
// the other cases query.
lt::NavMeshBuildSettings Settings() {
  lt::NavMeshBuildSettings s;
  s.cellSize = 0.5f;
  s.agentRadius = 0.5f;
  return s;
}

// Members initialise in declaration order, and data is baked from source, so source must stay
// above it. The constructor body then builds a bare Detour mesh and query from the same tile
// bytes.
struct Shared {
  Source source = Floor();
  lt::Handle<lt::NavMeshData> data = lt::NavMeshData::Bake(source.vertices, source.triangles, Settings());
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  std::vector<Vector3> points;
  Shared() {
    const std::string& t = data->tileData();
    // DT_TILE_FREE_DATA makes Detour release the tile with dtFree, so the buffer must come from
    // dtAlloc and cannot be the string's own storage. Detour also writes links into the tile,
    // which a private copy keeps out of data.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.size()), DT_ALLOC_PERM));
    std::memcpy(copy, t.data(), t.size());
    nav = dtAllocNavMesh();
    nav->init(copy, static_cast<int>(t.size()), DT_TILE_FREE_DATA);
    query = dtAllocNavMeshQuery();
    query->init(nav, 8192);
    // The fixed seed gives both sides the same points on each run. Nothing keeps a point off the
    // holes, so some queries start above one and must look sideways for the mesh.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-95, 95);
    for (int i = 0; i < 4096; ++i) points.push_back({d(rng), 0.5f, d(rng)});
  }
};

// Built on first use. main calls it before the benchmarks, which keeps the bake out of their
// timings.
Shared& S() {
  static Shared s;
  return s;
}

// Half extents of the search box: 2 to either side in x and z, 4 up and down.
const float kExt[3] = {2, 4, 2};

void BM_SamplePosition(benchmark::State& state) {
  // The registered mesh data is static state shared by the cases, and the library may call this
  // function several times, so it clears before adding and again at the end.
  lt::NavMesh::RemoveAllNavMeshData();
  lt::NavMesh::AddNavMeshData(S().data);
  size_t i = 0;
  lt::NavMeshHit hit;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lt::NavMesh::SamplePosition(S().points[i++ & 4095], &hit, 2, lt::NavMesh::kAllAreas));
  }
  state.SetItemsProcessed(state.iterations());
  lt::NavMesh::RemoveAllNavMeshData();
}
// The argument is unused by the body but puts "/1" in the run's name. The reporter skips names
// without a slash, and PrintRatios looks these families up under size 1.
BENCHMARK(BM_SamplePosition)->Arg(1);

void BM_BareNearest(benchmark::State& state) {
  dtQueryFilter f;
  size_t i = 0;
  for (auto _ : state) {
    float p[3], q[3];
    const Vector3 v = S().points[i++ & 4095];
    p[0] = v.x, p[1] = v.y, p[2] = v.z;
    // Matches the distance of 2 given to SamplePosition, hence not kExt.
    const float e[3] = {2, 2, 2};
    dtPolyRef ref = 0;
    S().query->findNearestPoly(p, e, &f, &ref, q);
    benchmark::DoNotOptimize(ref);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNearest)->Arg(1);

void BM_SetDestination(benchmark::State& state) {
  lt::World world;
  lt::NavMesh::RemoveAllNavMeshData();
  lt::NavMesh::AddNavMeshData(S().data);
  lt::Handle<lt::GameObject> g = lt::GameObject::Create("walker");
  lt::NavMeshAgent* a = g->AddComponent<lt::NavMeshAgent>();
  size_t i = 0;
  for (auto _ : state) {
    // Only SetDestination is timed. Warping to point i first makes the trip from i to i + 1, the
    // same pair BarePath uses in that iteration.
    state.PauseTiming();
    a->Warp(S().points[i & 4095]);
    state.ResumeTiming();
    benchmark::DoNotOptimize(a->SetDestination(S().points[(i + 1) & 4095]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  g = nullptr;
  lt::NavMesh::RemoveAllNavMeshData();
}
BENCHMARK(BM_SetDestination)->Arg(1);

void BM_BarePath(benchmark::State& state) {
  dtQueryFilter f;
  // Allocated once outside the loop; its size must be at least the maximum path length passed to
  // findPath.
  std::vector<dtPolyRef> path(4096);
  size_t i = 0;
  for (auto _ : state) {
    const Vector3 a = S().points[i & 4095], b = S().points[(i + 1) & 4095];
    ++i;
    float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, qa[3], qb[3];
    dtPolyRef ra = 0, rb = 0;
    S().query->findNearestPoly(pa, kExt, &f, &ra, qa);
    S().query->findNearestPoly(pb, kExt, &f, &rb, qb);
    int n = 0;
    S().query->findPath(ra, rb, qa, qb, &f, path.data(), &n, 4096);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePath)->Arg(1);

constexpr int kRetarget = 120;  // frames between new destinations (both sides)

void BM_Agents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lt::World world;
  lt::NavMesh::RemoveAllNavMeshData();
  lt::NavMesh::AddNavMeshData(S().data);
  std::vector<lt::Handle<lt::GameObject>> objects;
  std::vector<lt::NavMeshAgent*> agents;
  for (int i = 0; i < n; ++i) {
    objects.push_back(lt::GameObject::Create("a"));
    // The mask wraps at 4096 points, so with 10000 agents number 4096 starts exactly where number
    // 0 does. BareCrowd stacks its agents the same way.
    objects.back()->transform()->set_position(S().points[i & 4095]);
    agents.push_back(objects.back()->AddComponent<lt::NavMeshAgent>());
    agents.back()->radius = 0;
  }
  long frame = 0;
  for (auto _ : state) {
    // The test sees the old frame number and the index below the incremented one: on the first
    // pass frame is 1, so agent 2 heads for point 2 * 7 + 1 = 15. BareCrowd must keep the same
    // arithmetic to get the same trips.
    if (frame++ % kRetarget == 0) {
      state.PauseTiming();
      for (int i = 0; i < n; ++i) agents[i]->SetDestination(S().points[(i * 7 + frame) & 4095]);
      state.ResumeTiming();
    }
    lt::NavMesh::UpdateAgents(0.0333f);
  }
  // Counting one item per agent per frame turns the reported time into a per-agent cost, which can
  // be compared across sizes.
  state.SetItemsProcessed(state.iterations() * n);
  objects.clear();
  lt::NavMesh::RemoveAllNavMeshData();
}
BENCHMARK(BM_Agents)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BareCrowd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dtCrowd* crowd = dtAllocCrowd();
  // Room for n agents with a largest radius of 2. The crowd only borrows the shared mesh, so
  // dtFreeCrowd leaves that intact.
  crowd->init(n, 2, S().nav);
  dtCrowdAgentParams p{};
  p.radius = 0.1f;  // the agents' radius 0, as the component gives it to the crowd
  p.height = 2;
  p.maxAcceleration = 8;
  p.maxSpeed = 3.5f;
  // The ranges scale with the radius: 0.1 gives a neighbour query range of 0.4 and a path
  // optimisation range of 3.
  p.collisionQueryRange = p.radius * 4;
  p.pathOptimizationRange = p.radius * 30;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS;
  dtQueryFilter f;
  for (int i = 0; i < n; ++i) {
    const Vector3 v = S().points[i & 4095];
    float pos[3] = {v.x, v.y, v.z}, q[3];
    dtPolyRef r = 0;
    S().query->findNearestPoly(pos, kExt, &f, &r, q);
    // The returned index is dropped because a new crowd fills its slots in order, so agent i has
    // index i. The requestMoveTarget call below depends on this.
    crowd->addAgent(q, &p);
  }
  long frame = 0;
  for (auto _ : state) {
    if (frame++ % kRetarget == 0) {
      state.PauseTiming();
      for (int i = 0; i < n; ++i) {
        const Vector3 v = S().points[(i * 7 + frame) & 4095];
        float pos[3] = {v.x, v.y, v.z}, q[3];
        dtPolyRef r = 0;
        S().query->findNearestPoly(pos, kExt, &f, &r, q);
        // This only records the request; the crowd does the path search inside update, where it is
        // timed.
        crowd->requestMoveTarget(i, r, q);
      }
      state.ResumeTiming();
    }
    crowd->update(0.0333f, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * n);
  dtFreeCrowd(crowd);
}
BENCHMARK(BM_BareCrowd)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Bake(benchmark::State& state) {
  const Source& s = S().source;
  // The temporary handle is dropped at the end of the statement, so releasing it is part of the
  // measured time.
  for (auto _ : state) benchmark::DoNotOptimize(lt::NavMeshData::Bake(s.vertices, s.triangles, Settings()));
  state.SetItemsProcessed(state.iterations() * static_cast<long>(s.triangles.size() / 3));
}
BENCHMARK(BM_Bake)->Arg(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public lt::bench::PerItemReporter {
 public:
  void PrintRatios() {
    std::printf("\nAgainst bare Detour on the same baked 200 x 200 mesh (per item)\n");
    Row("SamplePosition", "BareNearest (findNearestPoly)", 1, 1.2);
    Row("SetDestination", "BarePath (2 x findNearestPoly + findPath)", 1, 1.2);
    for (long long n : {100, 1000, 10000}) Row("Agents", "BareCrowd (dtCrowd::update)", n, 1.5);
    // Indexing creates an empty family when a filter left the case out; the count checks then skip
    // the line instead of dividing by a missing figure.
    if (perItemNs_["Agents"].count(100) && perItemNs_["Agents"].count(10000))
      std::printf("  Agents growth 10000 / 100: %.2f (goal <= 1.5)\n",
                  perItemNs_["Agents"][10000] / perItemNs_["Agents"][100]);
    if (perItemNs_["Bake"].count(1))
      std::printf("  Bake: %.2f us per source triangle (%zu triangles; no reference)\n", perItemNs_["Bake"][1] / 1e3,
                  S().source.triangles.size() / 3);
  }

 private:
  void Row(const char* ours, const char* bare, long long n, double goal) {
    // The lookup key is the label up to its first space: "BareCrowd (dtCrowd::update)" gives
    // "BareCrowd". The label must therefore begin with the family name without "BM_".
    const std::string b = std::string(bare).substr(0, std::string(bare).find(' '));
    // A row needs both sides at this size, so a filtered run prints only complete pairs.
    if (!perItemNs_[ours].count(n) || !perItemNs_[b].count(n)) return;
    const double r = perItemNs_[ours][n] / perItemNs_[b][n];
    std::printf("  %-14s n=%-6lld %9.1f ns   %-42s %9.1f ns   ratio %.2f%s\n", ours, n, perItemNs_[ours][n], bare,
                perItemNs_[b][n], r, r <= goal ? "" : "  (above goal)");
  }
};

}  // namespace

int main(int argc, char** argv) {
  // An empty sink keeps engine log lines from breaking up the result tables.
  lt::Debug::SetConsoleSink([](lt::LogType, std::string_view) {});
  lt::RegisterNavTypes();
  S();
  RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter);
  // Must follow the run, since the reporter collects its figures while the benchmarks report.
  reporter.PrintRatios();
  return 0;
}
