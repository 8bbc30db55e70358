// The creature and monster tables read by scripts from descriptor bytes made here with the
// protobuf API: rows by ID (the last of equal IDs wins), defaults of absent fields, repeated
// fields as arrays, one decode however often Load is called, the loaded line in the log centre,
// and a missing or undecodable entry refused with an error naming the table.
#include <gtest/gtest.h>

#include <map>

#include "host/avatar/creature_scheme.h"
#include "host/avatar/register_avatar.h"
#include "host/log/log_center.h"
#include "host/logic/logic_services.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/service_stand_ins.h"

namespace lt::test {
namespace {

// In-memory descriptor bundle: a test puts serialized bytes under the table name alone, such as
// "Monster", while the messages name the same table as "Monster.pb".
class Descriptors final : public DescriptorSource {
 public:
  std::map<std::string, std::string> entries;
  // A name without an entry gives nullopt, which the schemes report as not being in the bundle. An
  // entry with empty bytes would still count as present, so a missing table has to be left out of
  // the map.
  std::optional<std::string> ReadDescriptor(const std::string& name) override {
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
};

class CreatureSchemeTest : public ScriptFixture {
 protected:
  // Both schemes are process-wide singletons, so they are unloaded first; otherwise rows decoded
  // by an earlier test would still answer GetItem, and the check that data_ is nil before Load
  // would fail.
  void SetUp() override {
    ScriptFixture::SetUp();
    LuaManager::Instance().AddRegistrar("creature-schemes", RegisterCreatureSchemes);
    CreatureScheme::Instance().Unload();
    MonsterScheme::Instance().Unload();
    Service<DescriptorSource>::Provide(&descriptors_);
    LogCenter::Create();
    LogCenter::OpenTrace(LogTraceType::Control);  // the centre's lines reach the engine log
    Lua();
  }
  // The service holds the bare address of descriptors_, so it is withdrawn here, before the
  // fixture and its map are destroyed. The schemes are unloaded again to leave no rows for other
  // suites.
  void TearDown() override {
    LogCenter::Release();
    Service<DescriptorSource>::Provide(nullptr);
    CreatureScheme::Instance().Unload();
    MonsterScheme::Instance().Unload();
    ScriptFixture::TearDown();
  }
  Descriptors descriptors_;
};

TEST_F(CreatureSchemeTest, ScriptsFindRowsByIdWithDefaultsAndTheLastOfEqualIdsWins) {
  data::Monster monsters;
  for (int i = 0; i < 10; ++i) {
    auto* m = monsters.add_items();
    // Rows 3 and 9 share ID 7 and the others get 100 to 108, so GetItem(7) has two candidates,
    // "m3" and "m9", and GetItem(8) has none.
    m->set_id(i == 3 || i == 9 ? 7 : 100 + i);
    m->set_name("m" + std::to_string(i));
    if (i == 9) {
      m->set_creatureid(42);
      m->set_interruptattack(true);
      m->set_dieflyspeed(2.5f);
      m->add_ai(5);
      m->add_ai(-6);
    }
  }
  monsters.add_items()->set_id(500);  // every field but ID absent
  descriptors_.entries["Monster"] = monsters.SerializeAsString();
  data::Creature creatures;
  auto* c = creatures.add_items();
  // The same ID that monster row 9 carries as its CreatureID, so the script can go from one table
  // to the other. RunSound stays unset and has to read as an empty string.
  c->set_id(42);
  c->set_prefab("Models/wolf");
  c->set_scale(1.25f);
  c->add_transid(3);
  c->add_transid(4);
  descriptors_.entries["Creature"] = creatures.SerializeAsString();

  // Results are left in globals because the Eval calls below are separate chunks and could not see
  // this chunk's locals.
  Run(R"(
    local ms = MonsterScheme.Instance
    assert(ms.data_ == nil, 'nothing decoded before Load')
    assert(ms:Load() == true and ms:Load() == true)
    local m = ms:GetItem(7)
    r_last = m.Name .. ' ' .. m.CreatureID .. ' ' .. tostring(m.InterruptAttack) .. ' ' .. m.DieFlySpeed
    r_ai = table.concat(m.AI, ',')
    local bare = ms:GetItem(500)
    r_bare = '[' .. bare.Name .. '] ' .. bare.CreatureID .. ' ' .. tostring(bare.InterruptAttack) .. ' ' .. #bare.AI
    r_none = tostring(ms:GetItem(8)) .. ' ' .. tostring(ms:GetItem(-1))
    r_index = ms.id_index_map_[7] .. ' ' .. #ms.data_.items
    local cs = CreatureScheme.GetInstance()
    assert(cs:Load())
    local cr = cs:GetItem(m.CreatureID)
    r_creature = cr.Prefab .. ' ' .. cr.Scale .. ' ' .. table.concat(cr.TransID, ',') .. ' [' .. cr.RunSound .. ']'
  )");
  EXPECT_EQ(Eval<std::string>("r_last"), "m9 42 true 2.5");
  EXPECT_EQ(Eval<std::string>("r_ai"), "5,-6");
  EXPECT_EQ(Eval<std::string>("r_bare"), "[] 0 false 0");
  EXPECT_EQ(Eval<std::string>("r_none"), "nil nil");
  // The last row with ID 7 is the tenth added, so its position is 9; the 11 items are the ten from
  // the loop plus the bare row 500.
  EXPECT_EQ(Eval<std::string>("r_index"), "9 11") << "positions count from 0 in the file";
  EXPECT_EQ(Eval<std::string>("r_creature"), "Models/wolf 1.25 3,4 []");
  EXPECT_EQ(MonsterScheme::Instance().DecodeCount(), 1) << "Load twice decodes once";
  EXPECT_TRUE(Logged("Monster.pb加载完毕", LogType::Warning));
  EXPECT_TRUE(Logged("Creature.pb加载完毕", LogType::Warning));
}

TEST_F(CreatureSchemeTest, PackedRepeatedIntegersAreReadToo) {
  // Creature row: ID 1 (field 1), TransID [3, 300] packed (field 27, wire type 2).
  const std::string row = std::string("\x08\x01", 2) + "\xda\x01\x03\x03\xac\x02";
  // The row is 8 bytes: 2 for the ID, 2 for the tag of field 27, 1 for the payload length and 3
  // for the payload, where 3 takes one byte and 300 takes two. The file wraps it as field 1 with a
  // length prefix. One length byte is enough only while the row stays under 128 bytes.
  const std::string file = "\x0a" + std::string(1, static_cast<char>(row.size())) + row;
  descriptors_.entries["Creature"] = file;
  EXPECT_EQ(Eval<std::string>(
                "CreatureScheme.Instance:Load() and table.concat(CreatureScheme.Instance:GetItem(1).TransID, ',')"),
            "3,300");
}

TEST_F(CreatureSchemeTest, AMissingOrUndecodableTableIsRefusedNamingItAndReadLater) {
  struct Case {
    const char* script;
    const char* bytes;  // nullptr: not in the bundle
    const char* error;
  };
  // Both broken entries announce more than they hold: the first promises an item of 127 bytes and
  // the second one of 2, yet a single byte follows. The literals contain no zero byte, so the
  // conversion to std::string keeps all 3 bytes that the message counts.
  const Case cases[] = {
      {"MonsterScheme", nullptr, "Monster.pb: not in the descriptor bundle"},
      {"MonsterScheme", "\x0a\x7f\x08", "Monster.pb: the table does not decode (3 bytes)"},
      {"CreatureScheme", nullptr, "Creature.pb: not in the descriptor bundle"},
      {"CreatureScheme", "\x0a\x02\x08", "Creature.pb: the table does not decode (3 bytes)"},
  };
  for (const Case& c : cases) {
    const std::string entry = std::string(c.script) == "MonsterScheme" ? "Monster" : "Creature";
    descriptors_.entries.clear();
    if (c.bytes) descriptors_.entries[entry] = c.bytes;
    // Without this, a line logged by an earlier case could satisfy or spoil the checks of this
    // one.
    logs_.clear();
    const std::string s = c.script;
    EXPECT_EQ(Eval<std::string>("tostring(" + s + ".Instance:Load()) .. ' ' .. tostring(" + s +
                                ".Instance:GetItem(0)) .. ' ' .. tostring(" + s + ".Instance.data_)"),
              "false nil nil")
        << c.error;
    EXPECT_TRUE(Logged(c.error, LogType::Error)) << c.error;
    EXPECT_FALSE(Logged(entry + ".pb加载完毕", LogType::Warning)) << c.error;
  }
  // Once the entry is there, the next Load reads it.
  data::Monster m;
  m.add_items()->set_id(3);
  // MonsterScheme has refused two loads by now and nothing has unloaded it since, so success here
  // shows that a failed Load is not remembered.
  descriptors_.entries = {{"Monster", m.SerializeAsString()}};
  EXPECT_EQ(Eval<std::string>("tostring(MonsterScheme.Instance:Load()) .. ' ' .. MonsterScheme.Instance:GetItem(3).ID"),
            "true 3");
}

}  // namespace
}  // namespace lt::test
