// NavMesh: the navigation meshes in use (baked data added with AddNavMeshData), the queries on
// them (nearest point, ray cast along the surface, paths) and the agents walking them.
//
// Areas: one area is baked, "Walkable" (area 0, mask bit 1 << 0); "Not Walkable" (1) and
// "Jump" (2) are known names without polygons. An area mask selects polygons by those bits;
// AllAreas (-1) selects every one.
//
// Agents (NavMeshAgent) walk with a Detour crowd per added data. Planning is synchronous:
// SetDestination finds the whole path at once and hands it to the crowd, so `pathPending` is
// never true. A destination off every polygon reachable from the agent gives a partial path to
// the reachable point nearest to it; an agent stops (and `hasPath` turns false) when the
// remaining distance is within its stopping distance, when the crowd gives up, or when it has
// made no headway for a second of game time, so arrival always comes.
//
// Per frame (a World frame system, after the fixed steps): the crowds advance by the frame's
// delta clamped to [0, kMaxNavDelta]; a delta of 0 moves nothing. Then each agent's transform
// takes its crowd position (and, with updateRotation, turns toward its velocity by at most
// angularSpeed degrees a second).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/nav/nav_mesh_data.h"
#include "engine/scene/component.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;

namespace lt {

class NavMeshAgent;

inline constexpr float kMaxNavDelta = 0.1f;

struct NavMeshHit {
  Vector3 position{INFINITY, INFINITY, INFINITY};
  Vector3 normal{0, 0, 0};
  float distance = INFINITY;
  int mask = 0;
  bool hit = false;
};

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

struct NavMeshPath {
  std::vector<Vector3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
};

class NavMesh {
 public:
  static constexpr int kAllAreas = -1;
  // Polygons that a path may cross at most (longer paths end partial).
  static constexpr int kMaxPathPolys = 4096;

  // Adds a baked mesh to the ones in use; returns its instance id (> 0). Agents not yet on a
  // mesh are placed again. Throws AssetError when Detour refuses the data.
  static int AddNavMeshData(Handle<NavMeshData> data);
  static void RemoveNavMeshData(int instance);
  static void RemoveAllNavMeshData();
  static int instanceCount();

  // "Walkable" 0, "Not Walkable" 1, "Jump" 2, else -1.
  static int GetAreaFromName(const std::string& name);

  // The nearest point on the polygons of `areaMask` within a box of half size maxDistance,
  // kept only when it is really within maxDistance of `pos`.
  static bool SamplePosition(Vector3 pos, NavMeshHit* hit, float maxDistance, int areaMask);
  // Walks the surface from the polygon under `from` toward `to`: true when an edge stops the
  // walk (hit.position is where), false when `to` is reached.
  static bool Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask);
  static bool CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path);

  // The frame step (see the top of this file); public for tests and benchmarks.
  static void UpdateAgents(float delta);
  static void FrameSystem();

  // Engine use: agents join and leave.
  static void Register(NavMeshAgent* a);
  static void Unregister(NavMeshAgent* a);

  struct Instance;
};

class NavMeshAgent : public Behaviour {
  LT_OBJECT(NavMeshAgent)
 public:
  ~NavMeshAgent() override;
  // Registered fields.
  float speed = 3.5f;
  float angularSpeed = 120.0f;
  float acceleration = 8.0f;
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;
  bool updatePosition = true;
  bool updateRotation = true;
  bool autoBraking = true;
  int areaMask = NavMesh::kAllAreas;

  bool isOnNavMesh() const { return crowd_index_ >= 0; }
  bool SetDestination(Vector3 target);
  Vector3 destination() const { return destination_; }
  float remainingDistance() const { return remaining_; }
  bool hasPath() const { return has_path_; }
  bool pathPending() const { return false; }
  bool isPathStale() const { return false; }
  NavMeshPathStatus pathStatus() const { return path_status_; }
  bool isStopped() const { return stopped_; }
  void set_isStopped(bool s);
  void ResetPath();
  bool Warp(Vector3 pos);
  Vector3 velocity() const;
  void set_velocity(Vector3 v);
  Vector3 nextPosition() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavMesh;
  friend struct NavMesh::Instance;
  bool Place(Vector3 pos);
  void Leave();
  void Arrive();

  NavMesh::Instance* instance_ = nullptr;
  int crowd_index_ = -1;
  size_t registry_slot_ = static_cast<size_t>(-1);
  Vector3 destination_{0, 0, 0};
  Vector3 goal_{0, 0, 0};  // where the path ends (the reachable point nearest the destination)
  bool has_path_ = false;
  bool stopped_ = false;
  NavMeshPathStatus path_status_ = NavMeshPathStatus::PathInvalid;
  float remaining_ = 0;
  float best_remaining_ = INFINITY;
  float stalled_for_ = 0;
  float applied_[4] = {-1, -1, -1, -1};  // speed, acceleration, radius, height as the crowd has them
};

// Carries a baked mesh in a scene or template: while enabled its data is in use (added on
// enable, removed on disable and destroy), so a mesh comes and goes with the scene holding it.
class NavMeshSurface : public Behaviour {
  LT_OBJECT(NavMeshSurface)
 public:
  NavMeshData* navMeshData() const { return data_.get(); }
  void set_navMeshData(Handle<NavMeshData> d);
  int instance() const { return instance_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  Handle<NavMeshData> data_;
  int instance_ = 0;
};

}  // namespace lt
