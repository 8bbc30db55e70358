// Colliders packed by the real `lanthorn-pack`: a terrain template whose mesh collider names
// the bundle's mesh, with a trigger rock and a kinematic cart, fetched through the update path
// from the real dev server, read through the bundle catalogue and instantiated by scripts in
// the real `lanthorn`: the terrain answers a downward ray and the cart's trigger contact
// reaches a script behaviour.
#include <gtest/gtest.h>

#include "tests/app/packed_fixture.h"

namespace lt::updtest {
namespace {

class PackedPhysics : public PackedContentTest {};

TEST_F(PackedPhysics, ATemplatesCollidersComeThroughTheCatalogue) {
  WriteMain(R"(
local n, terrain, cart = 0, nil, nil
events = {}
function Main_Update()
  n = n + 1
  if n == 2 then
    terrain = HotResManager.ReadModel('Models/ground/Terrain'):Instantiate()
    local mc = terrain:GetComponent('MeshCollider')
    local ok, hit = mc:Raycast(Ray.New(Vector3.New(3, 1000, -2), Vector3.New(0, -1, 0)))
    print(string.format('ground %s %g %d', tostring(ok), hit and hit.point.y or -1, mc.sharedMesh.vertexCount))
    local rock = terrain.transform:Find('Rock')
    local probe = rock.gameObject:AddComponent('LuaMonoBehavior')
    probe:RegisterFunc(function(other) events[#events + 1] = 'enter ' .. other.gameObject.name end, 'OnTriggerEnter')
    cart = terrain.transform:Find('Cart')
  elseif n == 3 then
    cart.position = Vector3.New(0, 1, 10)
  elseif n == 4 then
    print('events ' .. table.concat(events, ','))
    Application.Quit(0)
  end
end
)");
  WriteAll(src() / "model" / "ground" / "Terrain.tpl", R"({"root": {"name": "Terrain", "components": [
  {"type": "MeshCollider", "assets": {"sharedMesh": "ground"}}],
  "children": [
   {"name": "Rock", "tag": "CamCover", "transform": {"position": [0, 0, 10]},
    "components": [{"type": "BoxCollider", "fields": {"center": [0, 1, 0], "size": [2, 2, 2], "isTrigger": true}}]},
   {"name": "Cart", "transform": {"position": [0, 1, -10]},
    "components": [{"type": "Rigidbody", "fields": {"isKinematic": true}},
                   {"type": "SphereCollider", "fields": {"radius": 0.5}}]}]}})");
  WriteAll(src() / "model" / "ground" / "ground.mesh",
           R"({"vertices": [-20,2,-20, -20,2,20, 20,2,20, 20,2,-20], "triangles": [0,1,2, 0,2,3]})");
  AddBundles(
      ",\n  {\"name\": \"model_ground\", \"files\": [{\"path\": \"model/ground/*\", \"root\": \"model/ground\"}]}");
  RunResult run;
  ASSERT_TRUE(PackAndRun(run));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"ground true 2 4", "events enter Cart"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
}

}  // namespace
}  // namespace lt::updtest
