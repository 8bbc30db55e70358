// Script bindings of engine/nav: NavMesh (baking at run time, the meshes in use, queries),
// NavMeshData, NavMeshHit, NavMeshPath, NavMeshBuildSettings, NavMeshPathStatus and the
// NavMeshAgent component (its settings are registered fields; bound here are its state and
// operations). docs/content.md shows both ways a mesh comes to be: baked by the packer or here.
//
//   local data = NavMesh.Bake(mesh [, settings])              -- a Mesh's triangles
//   local data = NavMesh.Bake(vertices, triangles [, settings]) -- vertex indices from 0
//   local id = NavMesh.AddNavMeshData(data)
//   local ok, hit = NavMesh.SamplePosition(pos [, hit], maxDistance, areaMask)
//   local blocked, hit = NavMesh.Raycast(from, to [, hit], areaMask)
//   local ok, path = NavMesh.CalculatePath(from, to, areaMask [, path])
// `settings` is a NavMeshBuildSettings or a table with any of its fields.
#include <optional>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/nav/nav_mesh.h"
#include "engine/render/mesh.h"

namespace lt::bind {

namespace {

// Lets scripts bake navigation meshes, add and remove them, and query them, and binds the classes
// these calls pass around. NavMeshBake reads its options through ReadSettings and pushes the baked
// data. The three queries share one path: OutIndex looks for a result object supplied by the
// script, the engine fills a local value, and PushResult copies that value into the object and
// also returns it after a boolean. These functions read the Lua stack by index, since their
// arguments shift with what the script leaves out, and bad settings or triangles are reported by
// throwing ArgError.
NavMeshBuildSettings ReadSettings(lua_State* L, int idx) {
  if (IsNoneOrNil(L, idx)) return {};
  // Tested before the table check below, which would otherwise reject a settings object for being
  // a userdata.
  if (Stack<NavMeshBuildSettings>::is(L, idx)) return Check<NavMeshBuildSettings>(L, idx);
  if (lua_type(L, idx) != LUA_TTABLE) throw ArgError("settings must be a NavMeshBuildSettings or a table");
  // Starts from the defaults and overwrites only the fields present in the table: {agentRadius =
  // 0.3} changes the radius and leaves the other five alone.
  NavMeshBuildSettings s;
  struct Row {
    const char* name;
    float* field;
  };
  // Each row pairs a script name with the member of s it fills. Only these names are looked up, so
  // a misspelt key in the table is ignored without an error.
  const Row rows[] = {{"cellSize", &s.cellSize},       {"cellHeight", &s.cellHeight}, {"agentRadius", &s.agentRadius},
                      {"agentHeight", &s.agentHeight}, {"agentClimb", &s.agentClimb}, {"agentSlope", &s.agentSlope}};
  for (const Row& r : rows) {
    lua_getfield(L, idx, r.name);
    // Tests the actual type, so the string "0.3" is refused although Lua could convert it.
    if (lua_type(L, -1) == LUA_TNUMBER)
      *r.field = static_cast<float>(lua_tonumber(L, -1));
    else if (!IsNoneOrNil(L, -1)) {
      // Takes the field's value off first, so that the stack is as the caller left it when the
      // exception leaves.
      lua_pop(L, 1);
      throw ArgError(std::string("settings.") + r.name + " must be a number");
    }
    lua_pop(L, 1);
  }
  return s;
}

int NavMeshBake(lua_State* L) {
  Handle<NavMeshData> data;
  try {
    // The first argument picks the form. With a Mesh the settings are argument 2; with separate
    // tables they are argument 3. The extra nil test keeps a missing first argument out of the
    // Mesh form.
    if (Stack<Mesh*>::is(L, 1) && !IsNoneOrNil(L, 1)) {
      Mesh* m = Check<Mesh*>(L, 1);
      // A Mesh argument can still yield a null pointer, and the bake below dereferences it.
      if (!m) throw ArgError("a Mesh or vertices and triangles expected");
      data = NavMeshData::Bake(*m, ReadSettings(L, 2));
    } else {
      auto vertices = Check<std::vector<Vector3>>(L, 1);
      auto triangles = Check<std::vector<int>>(L, 2);
      // Vertex indices count from 0 (as Mesh.triangles); a bad one is named by its place in
      // the script's table.
      if (std::string why = Mesh::CheckTriangles(triangles, vertices.size(), 1); !why.empty()) throw ArgError(why);
      // Reached only when CheckTriangles had nothing to report, so the bake doesn't see indices it
      // refused.
      data = NavMeshData::Bake(vertices, triangles, ReadSettings(L, 3));
    }
  } catch (const std::invalid_argument& e) {
    // A std::invalid_argument from the bake reaches the script as an argument error too;
    // exceptions of unrelated types pass through unchanged.
    throw ArgError(e.what());
  }
  Push(L, data);
  return 1;
}

// The optional out object at `idx` (any non-number); returns the index to read next.
template <class T>
int OutIndex(lua_State* L, int idx, int* out) {
  *out = 0;
  // For SamplePosition(pos, 5, mask) index 2 holds a number, so 2 is returned and the distance is
  // read there. For SamplePosition(pos, hit, 5, mask) out becomes 2 and reading goes on at 3.
  if (lua_gettop(L) >= idx && lua_type(L, idx) != LUA_TNUMBER && !Stack<Vector3>::is(L, idx)) {
    // An object of another type still uses up its place, but out stays 0 and nothing is written to
    // it.
    if (Stack<T>::is(L, idx)) *out = idx;
    return idx + 1;
  }
  return idx;
}

template <class T>
int PushResult(lua_State* L, bool ok, const T& value, int out) {
  lua_pushboolean(L, ok);
  // Zero can mean "no object" because Lua's indices start at 1. The index counts from the bottom
  // of the stack, so the boolean just pushed doesn't shift it.
  if (out) *FromBoxPointer<T>(CheckClassPointer(L, out, ClassOf<T>(), false, true)) = value;
  Push(L, value);
  return 2;
}

// The hit is returned even when the query fails, so a script has to test the boolean before using
// it.
int NavMeshSamplePosition(lua_State* L) {
  Vector3 pos = Check<Vector3>(L, 1);
  int out = 0;
  int i = OutIndex<NavMeshHit>(L, 2, &out);
  float maxDistance = static_cast<float>(Check<double>(L, i));
  int mask = IsNoneOrNil(L, i + 1) ? NavMesh::kAllAreas : Check<int>(L, i + 1);
  NavMeshHit hit;
  bool ok = NavMesh::SamplePosition(pos, &hit, maxDistance, mask);
  return PushResult(L, ok, hit, out);
}

// Here true means the line is blocked, not that the query succeeded. The out object is looked for
// after the two points, and the mask follows it.
int NavMeshRaycast(lua_State* L) {
  Vector3 from = Check<Vector3>(L, 1), to = Check<Vector3>(L, 2);
  int out = 0;
  int i = OutIndex<NavMeshHit>(L, 3, &out);
  int mask = IsNoneOrNil(L, i) ? NavMesh::kAllAreas : Check<int>(L, i);
  NavMeshHit hit;
  bool blocked = NavMesh::Raycast(from, to, &hit, mask);
  return PushResult(L, blocked, hit, out);
}

// The path comes after the mask here, so both places are fixed and OutIndex's return value isn't
// needed. To give a path but no mask, a script writes CalculatePath(from, to, nil, path).
int NavMeshCalculatePath(lua_State* L) {
  Vector3 from = Check<Vector3>(L, 1), to = Check<Vector3>(L, 2);
  int mask = IsNoneOrNil(L, 3) ? NavMesh::kAllAreas : Check<int>(L, 3);
  int out = 0;
  OutIndex<NavMeshPath>(L, 4, &out);
  NavMeshPath path;
  bool ok = NavMesh::CalculatePath(from, to, mask, &path);
  return PushResult(L, ok, path, out);
}

}  // namespace

void BindNav(lua_State* L) {
  RegisterNavTypes();

  // NavMeshPath.status and NavMeshAgent.pathStatus reach scripts as plain integers cast from the
  // C++ enum, so these numbers have to match its values.
  Enum(L, "NavMeshPathStatus", {{"PathComplete", 0}, {"PathPartial", 1}, {"PathInvalid", 2}});

  // The six names are the ones ReadSettings accepts in a table; a new setting has to be added in
  // both places.
  Class<NavMeshBuildSettings>(L, "NavMeshBuildSettings")
      .Constructor<>()
      .Property(
          "cellSize", [](const NavMeshBuildSettings& s) { return s.cellSize; },
          [](NavMeshBuildSettings& s, float v) { s.cellSize = v; })
      .Property(
          "cellHeight", [](const NavMeshBuildSettings& s) { return s.cellHeight; },
          [](NavMeshBuildSettings& s, float v) { s.cellHeight = v; })
      .Property(
          "agentRadius", [](const NavMeshBuildSettings& s) { return s.agentRadius; },
          [](NavMeshBuildSettings& s, float v) { s.agentRadius = v; })
      .Property(
          "agentHeight", [](const NavMeshBuildSettings& s) { return s.agentHeight; },
          [](NavMeshBuildSettings& s, float v) { s.agentHeight = v; })
      .Property(
          "agentClimb", [](const NavMeshBuildSettings& s) { return s.agentClimb; },
          [](NavMeshBuildSettings& s, float v) { s.agentClimb = v; })
      .Property(
          "agentSlope", [](const NavMeshBuildSettings& s) { return s.agentSlope; },
          [](NavMeshBuildSettings& s, float v) { s.agentSlope = v; });

  Class<NavMeshHit>(L, "NavMeshHit")
      .Constructor<>()
      .Property("position", [](const NavMeshHit& h) { return h.position; })
      .Property("normal", [](const NavMeshHit& h) { return h.normal; })
      .Property("distance", [](const NavMeshHit& h) { return h.distance; })
      .Property("mask", [](const NavMeshHit& h) { return h.mask; })
      .Property("hit", [](const NavMeshHit& h) { return h.hit; });

  // corners is returned by value, so editing the result leaves the path unchanged. ClearCorners
  // empties the list but doesn't touch status.
  Class<NavMeshPath>(L, "NavMeshPath")
      .Constructor<>()
      .Property("corners", [](const NavMeshPath& p) { return p.corners; })
      .Property("status", [](const NavMeshPath& p) { return static_cast<int>(p.status); })
      .Method("ClearCorners", [](NavMeshPath& p) { p.corners.clear(); });

  Class<Asset, Object>(L, "Asset");
  // The checksum is given as decimal text because LuaJIT's numbers are doubles, which hold every
  // integer exactly only up to 2^53.
  Class<NavMeshData, Asset>(L, "NavMeshData")
      .Property("polygonCount", &NavMeshData::polygonCount)
      .Property("sourceChecksum", [](const NavMeshData& d) { return std::to_string(d.sourceChecksum()); })
      .Property("boundsMin", &NavMeshData::boundsMin)
      .Property("boundsMax", &NavMeshData::boundsMax);

  // Assigning destination runs SetDestination, so both ways of writing it have the same effect.
  Class<NavMeshAgent, Behaviour>(L, "NavMeshAgent")
      .Property("isOnNavMesh", &NavMeshAgent::isOnNavMesh)
      .Property("destination", &NavMeshAgent::destination, [](NavMeshAgent& a, Vector3 v) { a.SetDestination(v); })
      .Property("remainingDistance", &NavMeshAgent::remainingDistance)
      .Property("hasPath", &NavMeshAgent::hasPath)
      .Property("pathPending", &NavMeshAgent::pathPending)
      .Property("isPathStale", &NavMeshAgent::isPathStale)
      .Property("pathStatus", [](const NavMeshAgent& a) { return static_cast<int>(a.pathStatus()); })
      .Property("isStopped", &NavMeshAgent::isStopped, &NavMeshAgent::set_isStopped)
      .Property("velocity", &NavMeshAgent::velocity, &NavMeshAgent::set_velocity)
      .Property("nextPosition", &NavMeshAgent::nextPosition)
      .Method("SetDestination", &NavMeshAgent::SetDestination)
      .Method("ResetPath", &NavMeshAgent::ResetPath)
      .Method("Warp", &NavMeshAgent::Warp);

  Class<NavMeshSurface, Behaviour>(L, "NavMeshSurface")
      .Property("navMeshData", &NavMeshSurface::navMeshData,
                [](NavMeshSurface& s, NavMeshData* d) { s.set_navMeshData(Handle<NavMeshData>(d)); });

  // AllAreas is the same value the queries use when the mask is left out or nil.
  Namespace(L, "NavMesh")
      .Constant("AllAreas", NavMesh::kAllAreas)
      .RawStatic("Bake", &NavMeshBake)
      .Static("AddNavMeshData", [](NavMeshData* d) { return NavMesh::AddNavMeshData(Handle<NavMeshData>(d)); })
      .Static("RemoveNavMeshData", &NavMesh::RemoveNavMeshData)
      .Static("RemoveAllNavMeshData", &NavMesh::RemoveAllNavMeshData)
      .Static("GetAreaFromName", [](const std::string& n) { return NavMesh::GetAreaFromName(n); })
      .RawStatic("SamplePosition", &NavMeshSamplePosition)
      .RawStatic("Raycast", &NavMeshRaycast)
      .RawStatic("CalculatePath", &NavMeshCalculatePath);
}

}  // namespace lt::bind
