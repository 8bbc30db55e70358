// Navigation meshes through the real lanthorn with a fixed delta: a mesh baked by a script,
// sampling (a point 15 above the floor is missed within 10 and found within 20), ray casts and
// paths along it, the NavigationMesh file decoder, an agent walking to its destination, a
// partial path ending at the nearest reachable point, a delta of 0 moving nothing, and a new
// agent after the old one's object was destroyed.
#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Drives navigation from a Lua script inside the real program and reads the verdict from its
// output. Queries on a baked mesh run once while Main.lua loads; the agent checks then advance
// through phases in Main_Update, each starting from where the last one left the agent. The C++
// side only counts the printed results.
class NavRunTest : public RunFixture {};

// The phases run in order: walk, partial, still, readd, done. The first two give up after 600
// frames with a FAIL line. The readd phase has no limit of its own, so an agent that never arrives
// there shows up as missing "ok" lines and a missing "done".
TEST_F(NavRunTest, ScriptsBakeSampleAndWalkAgents) {
  // Walkable is area 0, so its mask is 1 and mask 2 selects none of this mesh. The eight vertices
  // are numbered 0 to 7, which is why corner 8 must be refused. The floor ends at x = 0 and agents
  // have radius 0.5, so the ray and the partial walk should stop a little short of it; the checks
  // accept -1.5 to 0. The walk from (-15, -15) to (-5, 10) is about 27 units, at speed 5 some 5.4
  // s or 162 frames, well under the bound of 300. Time scale goes back to 1 before the new agent
  // is made, or it could not move.
  Script("Main.lua", R"lua(
local V = Vector3.New
local function check(name, ok) print((ok and "ok " or "FAIL ") .. name) end
-- Two floors: a big one (x -20..0) and an island (x 5..20) that no path reaches.
local verts = { V(-20,0,-20), V(-20,0,20), V(0,0,20), V(0,0,-20), V(5,0,-20), V(5,0,20), V(20,0,20), V(20,0,-20) }
local tris = { 0,1,2, 0,2,3, 4,5,6, 4,6,7 }
local data = NavMesh.Bake(verts, tris, { cellSize = 0.25, agentRadius = 0.5 })
check("baked", data ~= nil and data.polygonCount > 0)
local id = NavMesh.AddNavMeshData(data)
check("added", id > 0)
check("areas", NavMesh.GetAreaFromName("Walkable") == 0 and NavMesh.GetAreaFromName("nope") == -1 and NavMesh.AllAreas == -1)
local ok, hit = NavMesh.SamplePosition(V(-10, 15, 0), 10, NavMesh.AllAreas)
check("15 above fails at 10", ok == false and hit.hit == false)
ok, hit = NavMesh.SamplePosition(V(-10, 15, 0), 20, 1)
check("15 above found at 20", ok and hit.hit and math.abs(hit.distance - 15) < 0.3 and math.abs(hit.position.x + 10) < 0.01)
ok = NavMesh.SamplePosition(V(-10, 15, 0), 20, 2)
check("another area's mask finds none", ok == false)
local blocked, rh = NavMesh.Raycast(V(-10,0,0), V(10,0,0), NavMesh.AllAreas)
check("ray stops at the edge", blocked and rh.position.x < 0 and rh.position.x > -1.5)
blocked = NavMesh.Raycast(V(-10,0,0), V(-5,0,5), NavMesh.AllAreas)
check("ray inside is clear", blocked == false)
local pok, path = NavMesh.CalculatePath(V(-15,0,-15), V(-5,0,10), NavMesh.AllAreas)
check("path complete", pok and path.status == NavMeshPathStatus.PathComplete and #path.corners >= 2)
pok, path = NavMesh.CalculatePath(V(-15,0,-15), V(10,0,0), NavMesh.AllAreas)
check("path partial", pok and path.status == NavMeshPathStatus.PathPartial)

-- The content's NavigationMesh file: a triangle with a ten-byte negative corner, no
-- neighbours and no validity flags.
local nm = NavigationMesh.Decode(string.char(0x12, 0x0f, 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
  0xff, 0x01, 0x10, 0x01, 0x18, 0x02))
check("navigation mesh file", #nm.triangles == 1 and nm.triangles[1].a == -1 and nm.triangles[1].c == 2
  and #nm.triangles[1].neighbour == 0 and #nm.valid == 0 and #nm.vertices == 0 and nm.position == nil)
check("garbage is an error", not pcall(NavigationMesh.Decode, string.char(0x12, 0x30, 0x01)))
check("bad corner refused", not pcall(NavMesh.Bake, verts, { 0, 1, 8 }))

local walker = GameObject.New("walker")
walker.transform.position = V(-15, 0, -15)
local agent = walker:AddComponent("NavMeshAgent")
agent.speed = 5
agent.acceleration = 50
check("agent on mesh", agent.isOnNavMesh)
check("destination accepted", agent:SetDestination(V(-5, 0, 10)))
check("path at once", agent.hasPath and agent.pathPending == false and agent.remainingDistance > 20)
local frames = 0
local phase = "walk"
function Main_Update()
  frames = frames + 1
  if phase == "walk" then
    if not agent.hasPath then
      local p = walker.transform.position
      check("arrived at the destination", Vector3.Distance(p, V(-5,0,10)) < 0.2 and agent.remainingDistance <= 0.2)
      check("arrival within bounded frames", frames < 300)
      check("partial destination accepted", agent:SetDestination(V(10, 0, 0)))
      check("partial status", agent.pathStatus == NavMeshPathStatus.PathPartial)
      phase = "partial"; frames = 0
    elseif frames > 600 then check("arrived at the destination", false); phase = "done" end
  elseif phase == "partial" then
    if not agent.hasPath then
      local p = walker.transform.position
      check("partial walk ends at the nearest reachable point", p.x < 0 and p.x > -1.5 and math.abs(p.z) < 1)
      Time.timeScale = 0
      agent:SetDestination(V(-10, 0, -10))
      phase = "still"; frames = 0; still = walker.transform.position
    elseif frames > 600 then check("partial walk ends", false); phase = "done" end
  elseif phase == "still" then
    if frames == 10 then
      check("delta 0 moves nothing", Vector3.Distance(still, walker.transform.position) < 1e-6 and agent.hasPath)
      Time.timeScale = 1
      GameObject.Destroy(walker)
      phase = "readd"; frames = 0
    end
  elseif phase == "readd" then
    if frames == 2 then
      local w2 = GameObject.New("walker2")
      w2.transform.position = V(-2, 0, -2)
      agent2 = w2:AddComponent("NavMeshAgent")
      check("a new agent after the old one went", agent2.isOnNavMesh and agent2:SetDestination(V(-2, 0, 3)))
    elseif frames > 2 and agent2 and not agent2.hasPath then
      check("the new agent arrives", Vector3.Distance(agent2.transform.position, V(-2,0,3)) < 0.2)
      local wok = agent2:Warp(V(-12, 0, 12))
      check("warp", wok and Vector3.Distance(agent2.transform.position, V(-12,0,12)) < 0.01)
      NavMesh.RemoveAllNavMeshData()
      check("off the mesh once the data is gone", not agent2.isOnNavMesh and not agent2:SetDestination(V(-2,0,0)))
      print("done"); phase = "done"
    end
  end
end
)lua");
  Script("SceneManager.lua", "return {}");
  // The script never quits, so the frame limit ends the run. A fixed delta ties frame counts to
  // game time whatever the machine's speed: 900 frames of 0.0333 s are about 30 s, enough for all
  // phases of a good run.
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "900"});
  // Both streams are searched together, so the checks do not depend on which one carries the
  // script's prints.
  const std::string all = r.out + r.err;
  // Says nothing about the checks themselves: a failed check only prints its line and the script
  // goes on.
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  // Sixteen checks at load and ten in Main_Update. An exact count catches a check that was never
  // reached, which the search for FAIL would miss. Adding or removing a check means changing this
  // number, and other output containing "ok " would upset it too.
  EXPECT_EQ(Occurrences(all, "ok "), 26u) << all;
  // Printed only by the last step of the readd phase; a phase that times out sets its state to
  // done without printing it.
  EXPECT_NE(all.find("done"), std::string::npos) << all;
}

}  // namespace
}  // namespace lt::testing
