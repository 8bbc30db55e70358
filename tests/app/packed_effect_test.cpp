// An effect template packed by the real `lanthorn-pack` into an "fx_" bundle, fetched through the
// update path from the real dev server and spawned by Helper.LoadEffect when the pool does not
// know its name yet: read through the catalogue, placed at the target with identity rotation,
// given its controller, known by the pool from then on, and back in the pool when its lifetime
// is over.
#include <gtest/gtest.h>

#include "tests/app/packed_fixture.h"

namespace lt::updtest {
namespace {

class PackedEffect : public PackedContentTest {};

TEST_F(PackedEffect, LoadEffectReadsATemplateThePoolDoesNotKnow) {
  WriteMain(R"(
local n, fx, e, target, t0 = 0
function Main_Update()
  n = n + 1
  if n == 2 then
    fx = GameObject.New('fx'):AddComponent('SpawnPool')
    GameObject.New('skillfx'):AddComponent('SpawnPool')
    target = GameObject.New('target')
    target.transform.position = Vector3.New(4, 0, 2)
    target.transform.eulerAngles = Vector3.New(0, 60, 0)
    print('known before ' .. tostring(fx:HasTemplate('blast')))
    e = Helper.LoadEffect('blast', Vector3.New(0, 0, 0), 0, 0, target.transform, 'world')
    local c = e:GetComponent('ParticleSystemControler')
    print(string.format('spawned %s %g %g %s %g', e.name, e.transform.position.x, e.transform.position.z,
      tostring(fx:IsSpawned(e)), c.lifeTime))
    print('known after ' .. tostring(fx:HasTemplate('blast')))
    print('flame ' .. tostring(e:GetComponentInChildren('ParticleSystem') ~= nil))
    print('missing ' .. tostring(Helper.LoadEffect('nothing', Vector3.New(0, 0, 0), 0)))
    t0 = Time.time
  elseif t0 and Time.time - t0 > 0.8 then
    print('returned ' .. tostring(not fx:IsSpawned(e)) .. ' ' .. fx:IdleCount('blast'))
    Application.Quit(0)
  end
end
)");
  WriteAll(src() / "fx" / "blast.tpl", R"({"root": {"name": "blast", "components": [
  {"type": "ParticleSystemControler", "fields": {"lifeTime": 0.5}}],
  "children": [{"name": "flame", "components": [{"type": "ParticleSystem"}]}]}})");
  AddBundles(",\n  {\"name\": \"fx_blast.tpl\", \"files\": [{\"path\": \"fx/blast.tpl\", \"root\": \"fx\"}]}");
  RunResult run;
  ASSERT_TRUE(PackAndRun(run));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"known before false", "spawned blast 4 2 true 0.5", "known after true", "flame true",
                           "missing nil", "LoadEffect 读取特效文件失败 nothing", "returned true 1"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
}

}  // namespace
}  // namespace lt::updtest
