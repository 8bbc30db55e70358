/*
 * Keeps a process-wide list of Detour meshes, each with its own query object and crowd, and walks
 * agents over them. Point queries go through FindNearest, which picks the instance closest to a
 * position; planning then stays within that one instance. An enabled agent is registered, placed
 * into one crowd and from then on addressed by instance pointer and crowd index, which Leave
 * clears together before a mesh is destroyed. Each frame UpdateAgents pushes changed parameters,
 * steps the crowds, copies the results to the transforms and judges arrival.
 */
#include "engine/nav/nav_mesh.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourPathQueue.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/assets/bundle_assets.h"
#include "engine/assets/template.h"
#include "engine/core/time.h"
#include "engine/math/quaternion.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt {

namespace {

// How far from an agent (or a destination) a polygon is looked for: 2 across, 4 up and down.
constexpr float kAgentExtents[3] = {2.0f, 4.0f, 2.0f};
// An agent within this much of its path's end has arrived even with a stopping distance of 0.
constexpr float kArriveEpsilon = 0.05f;
// Game time without headway after which a walk ends where it is.
constexpr float kStallSeconds = 1.0f;
// Search nodes for each instance's query object. A path search that runs out of them ends with a
// partial result.
constexpr int kQueryNodes = 8192;
// Add doubles this when a crowd is full: 128, 256, 512 and so on.
constexpr int kFirstCrowdCapacity = 128;
// The largest agent radius a crowd is built for. Params clamps to the same value, so the two must
// stay tied.
constexpr float kMaxCrowdRadius = 2.0f;

// Detour keeps 16 flag bits per polygon, hence the cut: -1 becomes 0xffff and matches a polygon
// with any flag set. A polygon passes when it shares at least one bit with the mask, so a mask of
// 0 finds nothing.
dtQueryFilter MaskFilter(int areaMask) {
  dtQueryFilter f;
  f.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
  f.setExcludeFlags(0);
  return f;
}

Vector3 V(const float* p) { return {p[0], p[1], p[2]}; }
void F(Vector3 v, float* p) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

}  // namespace

// One added mesh with what is needed to search and walk it. Agents hold raw pointers to it, so
// they must leave before it is destroyed. `path` is a scratch buffer shared by the path searches
// on this instance, and its contents last only until the next search.
struct NavMesh::Instance {
  int id = 0;
  Handle<NavMeshData> data;
  dtNavMesh* nav = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  int capacity = 0;
  std::vector<NavMeshAgent*> agents;  // by crowd index (null: free)
  std::vector<dtPolyRef> path;

  ~Instance() {
    // The crowd and the query both refer to the mesh, so the mesh is freed last.
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(nav);
  }

  // Builds the new crowd completely before freeing the old one, so a failure leaves the current
  // crowd and its agents as they were. On success the slots are emptied, and the caller has to add
  // earlier agents again.
  bool InitCrowd(int cap) {
    dtCrowd* c = dtAllocCrowd();
    if (!c || !c->init(cap, kMaxCrowdRadius, nav)) {
      dtFreeCrowd(c);
      return false;
    }
    dtFreeCrowd(crowd);
    crowd = c;
    capacity = cap;
    agents.assign(cap, nullptr);
    return true;
  }

  // A crowd slot for `a` at `pos` (on polygon `ref`); grows the crowd when it is full.
  int Add(NavMeshAgent* a, const float* pos) {
    dtCrowdAgentParams p = Params(*a);
    int idx = crowd->addAgent(pos, &p);
    // A negative index means that the crowd has no free slot. A Detour crowd has a fixed size, so
    // a larger one is built and the agents are moved over.
    if (idx < 0) {
      std::vector<NavMeshAgent*> old;
      for (NavMeshAgent* o : agents)
        if (o) old.push_back(o);
      std::vector<Vector3> where;
      // Positions are read before InitCrowd, which frees the crowd that holds them.
      for (NavMeshAgent* o : old) where.push_back(V(crowd->getAgent(o->crowd_index_)->npos));
      if (!InitCrowd(capacity * 2)) return -1;
      for (size_t i = 0; i < old.size(); ++i) {
        float q[3];
        F(where[i], q);
        dtCrowdAgentParams op = Params(*old[i]);
        // Indices from the old crowd mean nothing in the new one, so each moved agent gets its new
        // index and table entry before its route is planned again.
        old[i]->crowd_index_ = crowd->addAgent(q, &op);
        agents[old[i]->crowd_index_] = old[i];
        // The corridor was lost with the old crowd, so a walking agent plans again toward the
        // destination it was first given, not toward the reachable goal.
        if (old[i]->has_path_) old[i]->SetDestination(old[i]->destination_);
      }
      idx = crowd->addAgent(pos, &p);
      if (idx < 0) return -1;
    }
    agents[idx] = a;
    return idx;
  }

  // Translates an agent's fields into crowd parameters and, as a side effect, records the fields
  // in applied_. The result must therefore be handed to the crowd, or UpdateAgents will believe
  // that the crowd already has these values.
  static dtCrowdAgentParams Params(NavMeshAgent& a) {
    dtCrowdAgentParams p{};
    // The crowd slows an agent down within twice its radius of the end; a radius of 0 would
    // divide by 0 there.
    p.radius = std::clamp(a.radius, 0.1f, kMaxCrowdRadius);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    // Stopping is a top speed of 0, so the agent keeps its slot and its path. stopped_ is not
    // among the applied_ values, which is why set_isStopped pushes the parameters itself.
    p.maxSpeed = a.stopped_ ? 0.0f : std::max(a.speed, 0.0f);
    // Ranges grow with the agent: a radius of 0.5 gives a collision range of 2 and a path
    // optimisation range of 15.
    p.collisionQueryRange = p.radius * 4;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 0;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS;
    p.queryFilterType = 0;
    // The raw fields are kept, not the clamped ones. With the clamped value, a radius of 0 would
    // be stored as 0.1 and look changed on each frame.
    a.applied_[0] = a.speed;
    a.applied_[1] = a.acceleration;
    a.applied_[2] = a.radius;
    a.applied_[3] = a.height;
    return p;
  }
};

namespace {

struct State {
  // Held by pointer so that an Instance keeps its address when the list grows or shrinks; agents
  // store that address.
  std::vector<std::unique_ptr<NavMesh::Instance>> instances;
  std::vector<NavMeshAgent*> agents;  // every enabled agent, on a mesh or not
  // Starts at 1, which leaves 0 free to mean "no instance" in NavMeshSurface.
  int next_id = 1;
};

State& S() {
  static State s;
  return s;
}

struct Nearest {
  NavMesh::Instance* in = nullptr;
  dtPolyRef ref = 0;
  float point[3] = {0, 0, 0};
  float distance = INFINITY;
};

// Asks each instance for its closest polygon within the box and keeps the closest of those
// answers. A ref of 0 in the result means nothing was found, and `in` is then null.
Nearest FindNearest(Vector3 pos, const float* ext, const dtQueryFilter& filter) {
  Nearest best;
  float p[3];
  F(pos, p);
  for (auto& in : S().instances) {
    dtPolyRef ref = 0;
    float q[3];
    if (dtStatusFailed(in->query->findNearestPoly(p, ext, &filter, &ref, q)) || ref == 0) continue;
    const float d = dtVdist(p, q);
    if (d < best.distance) {
      best.in = in.get();
      best.ref = ref;
      dtVcopy(best.point, q);
      best.distance = d;
    }
  }
  return best;
}

// Length of the walk from start through n corners, stored as 3 floats each; 0 when there are none.
float PolylineLength(const float* start, const float* corners, int n) {
  float len = 0;
  const float* prev = start;
  for (int i = 0; i < n; ++i) {
    len += dtVdist(prev, corners + i * 3);
    prev = corners + i * 3;
  }
  return len;
}

}  // namespace

int NavMesh::AddNavMeshData(Handle<NavMeshData> data) {
  if (!data) throw std::invalid_argument("AddNavMeshData: no navigation mesh data");
  auto in = std::make_unique<Instance>();
  const std::string& tile = data->tileData();
  // Detour writes its links into the tile it is given and, with DT_TILE_FREE_DATA, frees it with
  // the mesh. It therefore gets its own copy, and one NavMeshData can be added more than once.
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
  if (!copy) detail::ThrowAsset(data->name(), "out of memory for the navigation mesh");
  std::memcpy(copy, tile.data(), tile.size());
  in->nav = dtAllocNavMesh();
  if (!in->nav || dtStatusFailed(in->nav->init(copy, static_cast<int>(tile.size()), DT_TILE_FREE_DATA))) {
    if (in->nav) dtFreeNavMesh(in->nav);
    // Cleared because the Instance destructor frees `nav` as well when the throw below unwinds.
    in->nav = nullptr;
    dtFree(copy);
    detail::ThrowAsset(data->name(), "Detour refused the navigation mesh");
  }
  in->query = dtAllocNavMeshQuery();
  if (!in->query || dtStatusFailed(in->query->init(in->nav, kQueryNodes)) || !in->InitCrowd(kFirstCrowdCapacity))
    detail::ThrowAsset(data->name(), "out of memory for the navigation queries");
  // Moved only now, since the error messages above still read the name through `data`.
  in->data = std::move(data);
  in->id = S().next_id++;
  const int id = in->id;
  S().instances.push_back(std::move(in));
  // Runs after the instance is in the list, because Place searches that list. Agents already on a
  // mesh stay where they are, even if the new one is closer.
  for (NavMeshAgent* a : S().agents)
    if (!a->isOnNavMesh() && a->transform()) a->Place(a->transform()->position());
  return id;
}

void NavMesh::RemoveNavMeshData(int instance) {
  auto& v = S().instances;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& i) { return i->id == instance; });
  if (it == v.end()) return;
  // Agents leave while the crowd still exists; erasing first would leave them with a dangling
  // instance pointer. An unknown id has already returned without effect.
  for (NavMeshAgent* a : (*it)->agents)
    if (a) a->Leave();
  v.erase(it);
}

void NavMesh::RemoveAllNavMeshData() {
  while (!S().instances.empty()) RemoveNavMeshData(S().instances.back()->id);
}

int NavMesh::instanceCount() { return static_cast<int>(S().instances.size()); }

int NavMesh::GetAreaFromName(const std::string& name) {
  if (name == "Walkable") return 0;
  if (name == "Not Walkable") return 1;
  if (name == "Jump") return 2;
  return -1;
}

bool NavMesh::SamplePosition(Vector3 pos, NavMeshHit* hit, float maxDistance, int areaMask) {
  NavMeshHit h;
  bool found = false;
  if (maxDistance > 0 && std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) {
    // Detour looks within a box; the box's corners are farther than maxDistance, so the nearest
    // point it gives is measured again.
    const float e = std::min(maxDistance, 1e6f);
    const float ext[3] = {e, e, e};
    Nearest n = FindNearest(pos, ext, MaskFilter(areaMask));
    if (n.ref != 0 && n.distance <= maxDistance) {
      found = true;
      h.position = V(n.point);
      h.normal = Vector3(0, 1, 0);
      h.distance = n.distance;
      h.mask = 1;
      h.hit = true;
    }
  }
  if (hit) *hit = h;
  return found;
}

bool NavMesh::Raycast(Vector3 from, Vector3 to, NavMeshHit* hit, int areaMask) {
  NavMeshHit h;
  const dtQueryFilter filter = MaskFilter(areaMask);
  // The start snaps to the nearest polygon, and the ray then runs on that polygon's instance
  // alone.
  Nearest n = FindNearest(from, kAgentExtents, filter);
  if (n.ref == 0) {
    // No surface under the start: blocked where it starts.
    h.position = from;
    h.distance = 0;
    h.hit = true;
    if (hit) *hit = h;
    return true;
  }
  float end[3];
  F(to, end);
  float t = 0, normal[3] = {0, 0, 0};
  dtPolyRef polys[256];
  int npolys = 0;
  n.in->query->raycast(n.ref, n.point, end, &filter, &t, normal, polys, &npolys, 256);
  const Vector3 start = V(n.point);
  // Detour leaves t at FLT_MAX when the end was reached, and otherwise gives the fraction walked.
  // With a start at 0, an end at 10 and t = 0.4, the hit is at 4.
  const bool blocked = t <= 1.0f;
  h.position = blocked ? start + (to - start) * t : to;
  h.normal = V(normal);
  h.distance = Vector3::Distance(start, h.position);
  h.mask = 1;
  h.hit = blocked;
  if (hit) *hit = h;
  return blocked;
}

bool NavMesh::CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath* path) {
  NavMeshPath out;
  const dtQueryFilter filter = MaskFilter(areaMask);
  Nearest a = FindNearest(from, kAgentExtents, filter);
  bool ok = false;
  if (a.ref != 0) {
    float target[3], endPt[3];
    F(to, target);
    dtPolyRef endRef = 0;
    // The end is looked up on the start's instance, so a path does not cross from one added mesh
    // to another.
    a.in->query->findNearestPoly(target, kAgentExtents, &filter, &endRef, endPt);
    if (endRef != 0) {
      std::vector<dtPolyRef>& polys = a.in->path;
      polys.resize(kMaxPathPolys);
      int n = 0;
      dtStatus st = a.in->query->findPath(a.ref, endRef, a.point, endPt, &filter, polys.data(), &n, kMaxPathPolys);
      if (dtStatusSucceed(st) && n > 0) {
        float goal[3];
        dtVcopy(goal, endPt);
        const bool partial = polys[n - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
        // The search stopped short of the end polygon, so the path is finished at the point of its
        // last polygon closest to the wanted end.
        if (polys[n - 1] != endRef) a.in->query->closestPointOnPoly(polys[n - 1], endPt, goal, nullptr);
        std::vector<float> corners(3 * 256);
        int nc = 0;
        a.in->query->findStraightPath(a.point, goal, polys.data(), n, corners.data(), nullptr, nullptr, &nc, 256);
        for (int i = 0; i < nc; ++i) out.corners.push_back(V(&corners[i * 3]));
        out.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
        ok = nc > 0;
      }
    }
  }
  if (path) *path = std::move(out);
  return ok;
}

void NavMesh::Register(NavMeshAgent* a) {
  // The slot doubles as a "registered" mark, so a second call does nothing.
  if (a->registry_slot_ != static_cast<size_t>(-1)) return;
  a->registry_slot_ = S().agents.size();
  S().agents.push_back(a);
}

void NavMesh::Unregister(NavMeshAgent* a) {
  a->Leave();
  size_t slot = a->registry_slot_;
  if (slot == static_cast<size_t>(-1)) return;
  auto& v = S().agents;
  // Removes in constant time by moving the last agent into the gap. If `a` is itself the last one,
  // these lines write its own slot back, so its mark may only be cleared after them.
  v[slot] = v.back();
  v[slot]->registry_slot_ = slot;
  v.pop_back();
  a->registry_slot_ = static_cast<size_t>(-1);
}

void NavMesh::FrameSystem() { UpdateAgents(Time::deltaTime()); }

void NavMesh::UpdateAgents(float delta) {
  // A long frame is cut short rather than stepped in one leap: 0.5 s advances the crowd by 0.1 s.
  // NaN or infinity counts as 0.
  const float dt = std::isfinite(delta) ? std::clamp(delta, 0.0f, kMaxNavDelta) : 0.0f;
  if (dt <= 0) return;
  for (auto& in : S().instances) {
    for (NavMeshAgent* a : in->agents) {
      if (!a) continue;
      // Fields are public and set without notice, so changes are found by comparison and pushed
      // before the crowd steps.
      if (a->applied_[0] != a->speed || a->applied_[1] != a->acceleration || a->applied_[2] != a->radius ||
          a->applied_[3] != a->height) {
        dtCrowdAgentParams p = Instance::Params(*a);
        in->crowd->updateAgentParameters(a->crowd_index_, &p);
      }
    }
    in->crowd->update(dt, nullptr);
    for (NavMeshAgent* a : in->agents) {
      if (!a) continue;
      const dtCrowdAgent* ag = in->crowd->getAgent(a->crowd_index_);
      Transform* t = a->transform();
      if (t && a->updatePosition) t->set_position(V(ag->npos) + Vector3(0, a->baseOffset, 0));
      if (t && a->updateRotation) {
        // Only the horizontal part of the velocity turns the agent, so it stays upright on slopes.
        // Near standstill the direction is meaningless and the rotation is kept. At 120 degrees a
        // second, a step of 0.1 s turns by at most 12 degrees.
        Vector3 flat(ag->vel[0], 0, ag->vel[2]);
        if (flat.magnitude() > 1e-3f)
          t->set_rotation(Quaternion::RotateTowards(t->rotation(), Quaternion::LookRotation(flat.normalized()),
                                                    a->angularSpeed * dt));
      }
      if (!a->has_path_) continue;
      if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
        a->Arrive();
        continue;
      }
      float rem = PolylineLength(ag->npos, ag->cornerVerts, ag->ncorners);
      // The crowd knows just the next few corners. If the last of them is not the path's end, the
      // rest is estimated as a straight line to the goal: corners after 3 and 4 units and a goal 5
      // further on give 12.
      if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
        float g[3];
        F(a->goal_, g);
        rem += dtVdist(ag->ncorners ? ag->cornerVerts + (ag->ncorners - 1) * 3 : ag->npos, g);
      }
      a->remaining_ = rem;
      if (rem <= std::max(a->stoppingDistance, kArriveEpsilon)) {
        a->Arrive();
      } else if (!a->stopped_) {
        // Headway means beating the best distance so far by more than 0.01: after a best of 5.00,
        // 4.995 still counts as stalled. Comparing with the best, not the last frame, catches
        // agents that jitter back and forth.
        if (rem < a->best_remaining_ - 0.01f) {
          a->best_remaining_ = rem;
          a->stalled_for_ = 0;
        } else if ((a->stalled_for_ += dt) >= kStallSeconds) {
          a->Arrive();
        }
      }
    }
  }
}

NavMeshAgent::~NavMeshAgent() { NavMesh::Unregister(this); }

void NavMeshAgent::OnEnable() {
  NavMesh::Register(this);
  if (!isOnNavMesh() && transform()) Place(transform()->position());
}

void NavMeshAgent::OnDisable() { NavMesh::Unregister(this); }

// Leaves first, so a failed placement ends with the agent off the mesh and without a path, not in
// its old slot. instance_ is set only once a slot was obtained.
bool NavMeshAgent::Place(Vector3 pos) {
  Leave();
  Nearest n = FindNearest(pos, kAgentExtents, MaskFilter(areaMask));
  if (n.ref == 0) return false;
  crowd_index_ = n.in->Add(this, n.point);
  if (crowd_index_ < 0) return false;
  instance_ = n.in;
  return true;
}

// Can be called on an agent that is on no mesh, as Place and Unregister do. The table entry is
// nulled along with the crowd agent, since UpdateAgents walks that table.
void NavMeshAgent::Leave() {
  if (instance_ && crowd_index_ >= 0) {
    instance_->crowd->removeAgent(crowd_index_);
    instance_->agents[crowd_index_] = nullptr;
  }
  instance_ = nullptr;
  crowd_index_ = -1;
  has_path_ = false;
}

void NavMeshAgent::Arrive() {
  has_path_ = false;
  if (!instance_) return;
  instance_->crowd->resetMoveTarget(crowd_index_);
  dtCrowdAgent* ag = instance_->crowd->getEditableAgent(crowd_index_);
  // Without this the agent would coast on while its acceleration limit brought it to rest.
  dtVset(ag->vel, 0, 0, 0);
  dtVset(ag->dvel, 0, 0, 0);
  dtVset(ag->nvel, 0, 0, 0);
}

bool NavMeshAgent::SetDestination(Vector3 target) {
  if (!isOnNavMesh()) return false;
  const dtQueryFilter filter = MaskFilter(areaMask);
  NavMesh::Instance* in = instance_;
  dtCrowdAgent* ag = in->crowd->getEditableAgent(crowd_index_);
  float t[3], endPt[3];
  F(target, t);
  dtPolyRef endRef = 0;
  in->query->findNearestPoly(t, kAgentExtents, &filter, &endRef, endPt);
  // Nothing of the current walk has been touched up to here or by the next early return, so a
  // refused destination leaves it running.
  if (endRef == 0) return false;
  std::vector<dtPolyRef>& polys = in->path;
  polys.resize(NavMesh::kMaxPathPolys);
  int n = 0;
  const dtPolyRef startRef = ag->corridor.getFirstPoly();
  dtStatus st =
      in->query->findPath(startRef, endRef, ag->npos, endPt, &filter, polys.data(), &n, NavMesh::kMaxPathPolys);
  if (dtStatusFailed(st) || n == 0) return false;
  float goal[3];
  dtVcopy(goal, endPt);
  const bool partial = polys[n - 1] != endRef || dtStatusDetail(st, DT_PARTIAL_RESULT);
  // A partial path ends at the reachable point nearest the destination.
  if (polys[n - 1] != endRef) in->query->closestPointOnPoly(polys[n - 1], endPt, goal, nullptr);
  ag->corridor.reset(startRef, ag->npos);
  ag->corridor.setCorridor(goal, polys.data(), n);
  ag->boundary.reset();
  // The target fields are filled in as though the crowd's own planner had finished, so the next
  // update follows the corridor without a queued request.
  ag->partial = partial;
  ag->targetState = DT_CROWDAGENT_TARGET_VALID;
  ag->targetRef = polys[n - 1];
  dtVcopy(ag->targetPos, goal);
  ag->targetPathqRef = DT_PATHQ_INVALID;
  ag->targetReplan = false;
  ag->targetReplanTime = 0;
  destination_ = target;
  goal_ = V(goal);
  path_status_ = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  // A straight-line first value; UpdateAgents replaces it with the distance along the corners.
  remaining_ = Vector3::Distance(V(ag->npos), goal_);
  best_remaining_ = remaining_;
  stalled_for_ = 0;
  has_path_ = true;
  // A destination already within reach ends at once: the call returns true, but hasPath() is false
  // afterwards.
  if (remaining_ <= std::max(stoppingDistance, kArriveEpsilon)) Arrive();
  return true;
}

void NavMeshAgent::ResetPath() {
  if (instance_ && has_path_) Arrive();
  has_path_ = false;
  remaining_ = 0;
}

// The path is dropped even when no polygon is found near pos. On success the transform takes the
// snapped position, raised by baseOffset, not pos itself.
bool NavMeshAgent::Warp(Vector3 pos) {
  has_path_ = false;
  remaining_ = 0;
  if (!NavMesh::instanceCount()) return false;
  if (!Place(pos)) return false;
  const dtCrowdAgent* ag = instance_->crowd->getAgent(crowd_index_);
  if (Transform* t = transform()) t->set_position(V(ag->npos) + Vector3(0, baseOffset, 0));
  return true;
}

void NavMeshAgent::set_isStopped(bool s) {
  stopped_ = s;
  if (!instance_) return;
  dtCrowdAgentParams p = NavMesh::Instance::Params(*this);
  instance_->crowd->updateAgentParameters(crowd_index_, &p);
  if (s) {
    dtCrowdAgent* ag = instance_->crowd->getEditableAgent(crowd_index_);
    dtVset(ag->vel, 0, 0, 0);
  }
  // Time spent stopped must not count toward the stall limit once the agent resumes.
  stalled_for_ = 0;
}

Vector3 NavMeshAgent::velocity() const {
  if (!instance_) return {0, 0, 0};
  return V(instance_->crowd->getAgent(crowd_index_)->vel);
}

void NavMeshAgent::set_velocity(Vector3 v) {
  if (!instance_) return;
  float vel[3];
  F(v, vel);
  // With no path, UpdateAgents skips the arrival and stall checks, so the velocity stays in force
  // until something else is requested.
  has_path_ = false;
  instance_->crowd->requestMoveVelocity(crowd_index_, vel);
}

Vector3 NavMeshAgent::nextPosition() const {
  if (!instance_) return transform() ? transform()->position() : Vector3(0, 0, 0);
  return V(instance_->crowd->getAgent(crowd_index_)->npos);
}

// A surface in use removes its old mesh before adding the new one. Agents on the old mesh fall off
// it, and AddNavMeshData places them again if the new one is near enough.
void NavMeshSurface::set_navMeshData(Handle<NavMeshData> d) {
  const bool active = instance_ != 0;
  if (active) OnDisable();
  data_ = std::move(d);
  if (active) OnEnable();
}

void NavMeshSurface::OnEnable() {
  if (data_ && instance_ == 0) instance_ = NavMesh::AddNavMeshData(data_);
}

void NavMeshSurface::OnDisable() {
  if (instance_ != 0) NavMesh::RemoveNavMeshData(instance_);
  instance_ = 0;
}

// Repeated calls return early. The asset types come first because NavMeshData is registered on top
// of Asset.
void RegisterNavTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<NavMeshData>("NavMeshData", Asset::StaticType);
  TypeBuilder<NavMeshAgent>("NavMeshAgent", Behaviour::StaticType)
      .Factory()
      .Field("speed", &NavMeshAgent::speed)
      .Field("angularSpeed", &NavMeshAgent::angularSpeed)
      .Field("acceleration", &NavMeshAgent::acceleration)
      .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .Field("radius", &NavMeshAgent::radius)
      .Field("height", &NavMeshAgent::height)
      .Field("baseOffset", &NavMeshAgent::baseOffset)
      .Field("updatePosition", &NavMeshAgent::updatePosition)
      .Field("updateRotation", &NavMeshAgent::updateRotation)
      .Field("autoBraking", &NavMeshAgent::autoBraking)
      .Field("areaMask", &NavMeshAgent::areaMask);
  TypeBuilder<NavMeshSurface>("NavMeshSurface", Behaviour::StaticType).Factory();
  AddAssetSlot(
      NavMeshSurface::StaticType,
      {"navMeshData", NavMeshData::StaticType,
       [](const Component& c) { return Handle<Asset>(static_cast<const NavMeshSurface&>(c).navMeshData()); },
       [](Component& c, Handle<Asset> a) {
         static_cast<NavMeshSurface&>(c).set_navMeshData(Handle<NavMeshData>(static_cast<NavMeshData*>(a.get())));
       }});
  AddBundleAssetLoader(NavMeshData::StaticType, [](const Bundle& b, const std::string& n) {
    return Handle<Asset>(LoadAsset<NavMeshData>(b, n));
  });
  World::SetFrameSystem(&NavMesh::FrameSystem);
}

}  // namespace lt
