// The creature and monster tables through the real lanthorn: the rows are made here with the
// protobuf API, packed into the descriptor bundle by the real lanthorn-pack, fetched through the
// update path from the real dev server and read by scripts; a content without the monster table
// and with a damaged creature table refuses both in words. A packed creature's animation events
// come from the packed motion configuration and its controller's clips.
#include "host/data/proto/creature.pb.h"
#include "host/data/proto/motion_config.pb.h"
#include "host/data/proto/monster.pb.h"
#include "tests/app/update_fixture.h"

namespace lt::updtest {
namespace {

class CreatureTablesRunTest : public UpdateTest {
 protected:
  // Packs a content whose "pb" bundle holds `tables` (entry name -> bytes) and whose Main is
  // `mainLua`, serves it from the dev server and runs lanthorn through the update on it.
  // `extraBundles` is appended to the content's bundle list (files written before the call).
  RunResult RunWith(const std::map<std::string, std::string>& tables, const std::string& mainLua,
                    const std::string& extraBundles = "") {
    ContentSpec c;
    c.bundles = {{"res", R"("zip": 1)", 1, 1500}};
    c.mainLua = mainLua;
    std::map<fs::path, std::string> kept;  // WriteContent empties the folder: the extra files survive it
    if (fs::exists(src() / "model"))
      for (const auto& f : fs::recursive_directory_iterator(src() / "model"))
        if (f.is_regular_file()) kept[f.path()] = ReadAll(f.path());
    WriteContent(src(), c);
    for (const auto& [path, bytes] : kept) WriteAll(path, bytes);
    std::string files;
    for (const auto& [name, bytes] : tables) {
      WriteAll(src() / "tables" / (name + ".bin"), bytes);
      files += std::string(files.empty() ? "" : ", ") + R"({"path": "tables/)" + name + R"(.bin", "name": ")" + name +
               R"(", "kind": "text"})";
    }
    std::string json = ReadAll(src() / "content.json");
    json.insert(json.rfind("\n ]}"),
                ",\n  {\"name\": \"pb\", \"packaged\": false, \"files\": [" + files + "]}" + extraBundles);
    WriteAll(src() / "content.json", json);
    DevServer server(www(), dir_);
    EXPECT_FALSE(server.url().empty());
    EXPECT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
    // Paced at 30 frames a second so that the update's requests (real time) finish long before
    // the bound of 60 s of frame time; the scripts quit on their first update.
    std::string args = Args(server.url());
    args.replace(args.find("--fps 0"), 7, "--fps 30");
    return Lanthorn(args + " --fixed-delta 0.0333 --seconds 60");
  }
};

TEST_F(CreatureTablesRunTest, ScriptsReadPackedCreatureAndMonsterRowsById) {
  data::Monster monsters;
  for (int i = 0; i < 10; ++i) {
    auto* m = monsters.add_items();
    m->set_id(i == 3 || i == 9 ? 7 : 100 + i);
    m->set_name("m" + std::to_string(i));
  }
  monsters.mutable_items(9)->set_creatureid(42);
  monsters.mutable_items(9)->set_hp(1200);
  monsters.mutable_items(9)->set_interruptattack(true);
  monsters.mutable_items(9)->add_ai(11);
  monsters.mutable_items(9)->add_ai(12);
  monsters.add_items()->set_id(8);  // no Name, no CreatureID
  data::Creature creatures;
  auto* c = creatures.add_items();
  c->set_id(42);
  c->set_name("wolf");
  c->set_prefab("Models/wolf");
  c->set_scale(1.5f);
  c->add_transid(3);
  RunResult r = RunWith({{"Creature", creatures.SerializeAsString()}, {"Monster", monsters.SerializeAsString()}}, R"lua(
    local function check(name, ok) print((ok and "ok " or "FAIL ") .. name) end
    local ms = MonsterScheme.Instance
    check("nothing before Load", ms.data_ == nil and ms:GetItem(7) == nil)
    check("Load", ms:Load() == true and ms:Load() == true)
    local m = ms:GetItem(7)
    check("the last of equal IDs", m.Name == "m9" and ms.id_index_map_[7] == 9)
    check("fields by name", m.CreatureID == 42 and m.HP == 1200 and m.InterruptAttack == true and #m.AI == 2 and m.AI[2] == 12)
    local bare = ms:GetItem(8)
    check("defaults", bare.CreatureID == 0 and bare.Name == "" and bare.InterruptAttack == false and #bare.AI == 0)
    check("no such ID", ms:GetItem(5) == nil)
    check("every row", #ms.data_.items == 11 and ms.data_.items[10].Name == "m9")
    local cs = CreatureScheme.GetInstance()
    check("creature Load", cs:Load())
    local cr = cs:GetItem(m.CreatureID)
    check("creature row", cr.Name == "wolf" and cr.Prefab == "Models/wolf" and cr.Scale == 1.5 and cr.TransID[1] == 3)
    print("done")
    function Main_Update() Application.Quit(0) end
  )lua");
  const std::string& all = r.out;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(r.Count("FAIL"), 0u) << all;
  EXPECT_EQ(r.Count("ok "), 9u) << all;
  EXPECT_NE(all.find("done"), std::string::npos) << all;
}

TEST_F(CreatureTablesRunTest, AContentWithoutTheMonsterTableRefusesItInWords) {
  RunResult r = RunWith({{"Creature", std::string("\x0a\x05\x08", 3)}}, R"lua(  -- a row cut short
    print("monster " .. tostring(MonsterScheme.Instance:Load()) .. " " .. tostring(MonsterScheme.Instance:GetItem(1)))
    print("creature " .. tostring(CreatureScheme.Instance:Load()))
    function Main_Update() Application.Quit(0) end
  )lua");
  const std::string& all = r.out;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_NE(all.find("monster false nil"), std::string::npos) << all;
  EXPECT_NE(all.find("Monster.pb: not in the descriptor bundle"), std::string::npos) << all;
  EXPECT_NE(all.find("creature false"), std::string::npos) << all;
  EXPECT_NE(all.find("Creature.pb: the table does not decode (3 bytes)"), std::string::npos) << all;
}

TEST_F(CreatureTablesRunTest, APackedCreatureHearsItsConfiguredAnimationEvents) {
  // The controller and a creature template in a model bundle; the motion configuration in the
  // descriptor bundle, its ModelName in another letter case.
  WriteAll(src() / "model" / "wolf" / "Wolf.tpl", R"({"root": {"name": "Wolf", "children": [{"name": "body",
    "components": [{"type": "Animator", "assets": {"runtimeAnimatorController": "Wolf_Ctrl.ctrl"}}]}]}})");
  WriteAll(src() / "model" / "wolf" / "Wolf_Ctrl.ctrl", R"({"clips": [{"name": "idle", "length": 2, "loop": true},
    {"name": "attack1", "length": 1.5}], "states": [{"name": "idle", "clip": "idle"}, {"name": "attack1", "clip": "attack1"}]})");
  data::CreatureMotionConfig config;
  auto* row = config.add_items();
  row->set_id(5);
  row->set_modelname("wolf_ctrl.CTRL");
  row->set_animationname("attack1");
  for (float t : {0.2f, -1.0f, 0.5f}) row->add_damageframe(t);
  row->add_shakeframe(0.3f);
  row->add_shakerange(0.5f);
  row->add_shaketime(0.25f);
  row->add_soundframe(0.4f);
  row->add_soundfile("bite");
  auto* bad = config.add_items();
  bad->set_id(6);
  bad->set_modelname("Wolf_Ctrl.ctrl");
  bad->set_animationname("attack1");
  bad->add_soundframe(0.1f);  // no file for it
  RunResult r = RunWith({{"CreatureMotionConfig", config.SerializeAsString()}}, R"lua(
    -- The motion configuration is read when the main component starts, after this file ran.
    function Main_Update()
      local wolf = HotResManager.ReadModel('Models/wolf/Wolf'):Instantiate()
      local heard = {}
      local e = AnimationEventSimulator.New()
      e:Create(wolf, {
        OnAnimationHit = function() heard[#heard + 1] = 'hit' end,
        OnAnimationShake = function(r, t) heard[#heard + 1] = string.format('shake %.2f %.2f', r, t) end,
        OnAnimationSound = function(n) heard[#heard + 1] = 'sound ' .. n end,
        OnAnimationEnd = function() heard[#heard + 1] = 'end' end,
      })
      print('model ' .. e.curModelName)
      e:Play('attack3', 2.0)  -- attack1's timeline; its 1.5 s end after 0.75 s
      local steps = {}
      for i = 1, 8 do
        heard = {}
        e:Update(0.1)
        if #heard > 0 then steps[#steps + 1] = i .. '=' .. table.concat(heard, ',') end
      end
      print('events ' .. e.current_animation_ .. ' ' .. table.concat(steps, ' '))
      Application.Quit(0)
    end
  )lua",
                        R"(,
  {"name": "model_wolf", "files": [{"path": "model/wolf/*", "root": "model/wolf"}]})");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.Has("model Wolf_Ctrl.ctrl")) << r.out;
  EXPECT_TRUE(r.Has("events attack1 2=hit 3=shake 0.50 0.25 4=sound bite 5=hit 8=end")) << r.out;
  EXPECT_TRUE(r.Has("CreatureMotionConfig 声音配置错误 6 attack1")) << r.out;
}

}  // namespace
}  // namespace lt::updtest
