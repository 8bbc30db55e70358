// A navigation mesh baked by the real `lanthorn-pack` from a NavigationMesh file of the content
// source, fetched through the update path from the real dev server, and carried by a template's
// NavMeshSurface: once the template is instantiated an agent walks across the baked floor in the
// real `lanthorn`, and destroying the instance takes the mesh away again.
#include <gtest/gtest.h>

#include "host/navigation/navigation_mesh.h"
#include "tests/app/packed_fixture.h"

namespace lt::updtest {
namespace {

class PackedNav : public PackedContentTest {};

TEST_F(PackedNav, AMeshBakedByThePackerCarriesAnAgent) {
  WriteMain(R"(
local V = Vector3.New
local n, agent, level, started = 0, nil, nil, 0
function Main_Update()
  n = n + 1
  if n == 2 then
    level = HotResManager.ReadModel('Models/level/Level'):Instantiate()
    local ok, hit = NavMesh.SamplePosition(V(0, 3, 0), 5, NavMesh.AllAreas)
    print(string.format('sampled %s %.1f', tostring(ok), ok and hit.distance or -1))
    local go = GameObject.New('walker')
    go.transform.position = V(-8, 0, -8)
    agent = go:AddComponent('NavMeshAgent')
    agent.speed = 6
    agent.acceleration = 60
    print('walking ' .. tostring(agent:SetDestination(V(8, 0, 8))))
    started = Time.realtimeSinceStartup
  elseif agent and n > 2 and not agent.hasPath then
    local p = agent.transform.position
    print(string.format('walked %s', tostring(Vector3.Distance(p, V(8, 0, 8)) < 0.2)))
    GameObject.Destroy(level)
    agent = nil
    n = -10
  elseif n == -5 and not agent then
    print('after the level ' .. tostring(NavMesh.SamplePosition(V(0, 0, 0), 5, NavMesh.AllAreas)))
    Application.Quit(0)
  elseif agent and Time.realtimeSinceStartup - started > 30 then
    print('never arrived')
    Application.Quit(0)
  end
end
)");
  WriteAll(src() / "model" / "level" / "Level.tpl", R"({"root": {"name": "Level", "components": [
  {"type": "NavMeshSurface", "assets": {"navMeshData": "floor"}}]}})");
  NavigationMeshFile floor;
  floor.vertices = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
  floor.triangles = {{0, 1, 2, {1}}, {0, 2, 3, {0}}};
  WriteAll(src() / "model" / "level" / "floor.nm", EncodeNavigationMesh(floor));
  AddBundles(
      ",\n  {\"name\": \"model_level\", \"files\": [{\"path\": \"model/level/*.tpl\", \"root\": \"model/level\"},"
      " {\"path\": \"model/level/floor.nm\", \"name\": \"floor\", \"navmesh\": {\"agentRadius\": 0.3}}]}");
  RunResult run;
  ASSERT_TRUE(PackAndRun(run));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"sampled true 3.0", "walking true", "walked true", "after the level false"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
}

}  // namespace
}  // namespace lt::updtest
