// A model packed by the real `lanthorn-pack` (a template, its mesh and two materials, a particle
// system and a trail), fetched through the update path from the real dev server, read through
// the bundle catalogue and instantiated by scripts in the real `lanthorn`: the instance carries
// the bundle's mesh and materials, and Helper's model operations work on it.
#include <gtest/gtest.h>

#include "tests/app/packed_fixture.h"

namespace lt::updtest {
namespace {

class PackedModel : public PackedContentTest {};

TEST_F(PackedModel, ATemplateWithItsMeshAndMaterialsComesThroughTheCatalogue) {
  WriteMain(R"(
local n = 0
function Main_Update()
  n = n + 1
  if n == 2 then
    local tpl = HotResManager.ReadModel('Models/rock/Rock')
    local rock = tpl:Instantiate()
    local f = rock:GetComponent('MeshFilter')
    local r = rock:GetComponent('MeshRenderer')
    local m = r.sharedMaterials
    print(string.format('mesh %d %g', f.sharedMesh.vertexCount, f.sharedMesh.bounds.size.x))
    print(string.format('materials %s %g %d %s %d', m[1].shader.name, m[1].color.r, m[2].renderQueue,
      tostring(m[2]:IsKeywordEnabled('MOSS')), r.sortingOrder))
    local ps = rock:GetComponentInChildren('ParticleSystem')
    Helper.SetParticleScale(rock, 2)
    Helper.SetModelColor(rock, 1, 1, 1, 0.5)
    Helper.SetObjectRenderQueue(rock, 3300)
    print(string.format('scaled %g %g %g', ps.main.startSize, ps.shape.scale.y,
      rock:GetComponentInChildren('TrailRenderer').endWidth))
    print(string.format('coloured %g %g %d', r.sharedMaterials[1].color.a, r.sharedMaterials[2].color.a,
      r.sharedMaterials[2].renderQueue))
    Application.Quit(0)
  end
end
)");
  WriteAll(src() / "model" / "rock" / "Rock.tpl", R"({"root": {"name": "Rock", "components": [
  {"type": "MeshFilter", "assets": {"sharedMesh": "rock"}},
  {"type": "MeshRenderer", "fields": {"sortingOrder": 2},
   "assets": {"sharedMaterials[0]": "stone", "sharedMaterials[1]": "moss"}}],
  "children": [{"name": "Spark", "components": [
    {"type": "ParticleSystem", "fields": {"startSize": 1.5, "shapeType": 5, "shapeScale": [1, 2, 3]}},
    {"type": "TrailRenderer", "fields": {"startWidth": 1, "endWidth": 0.5}}]}]}})");
  WriteAll(src() / "model" / "rock" / "rock.mesh", R"({"vertices": [0,0,0, 2,0,0, 0,0,2], "triangles": [0,1,2]})");
  WriteAll(src() / "model" / "rock" / "stone.mat", R"({"shader": "Diffuse", "color": [0.5, 0.5, 0.5, 1]})");
  WriteAll(src() / "model" / "rock" / "moss.mat",
           R"({"shader": "Transparent/Diffuse", "renderQueue": 3100, "keywords": ["MOSS"]})");
  AddBundles(",\n  {\"name\": \"model_rock\", \"files\": [{\"path\": \"model/rock/*\", \"root\": \"model/rock\"}]}");
  RunResult run;
  // Real frame times: the web round trips of the update take wall-clock time, which a fixed
  // delta with unthrottled frames would outrun within any frame budget.
  ASSERT_TRUE(PackAndRun(run));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"mesh 3 2", "materials Diffuse 0.5 3100 true 2", "scaled 3 4 1", "coloured 0.5 0.5 3300"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
}

}  // namespace
}  // namespace lt::updtest
