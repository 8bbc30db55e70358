// SynComp against a real loopback peer: the hero's sync sends leave as framed, scrambled AI
// messages from the game client to the game server, with the exact payloads; scripts drive
// them through the registered SynComp; a raised isPause sends nothing; the scene id comes from
// the scripts; and a server AI message reaches the script handler of module 24 unchanged.
#include "host/logic/syn_comp.h"

#include <google/protobuf/descriptor.pb.h>

#include "engine/core/hex.h"
#include "engine/scene/transform.h"
#include "host/net/ai_messages.h"
#include "host/logic/premier.h"
#include "host/logic/register_logic.h"
#include "tests/host/script/script_fixture.h"
#include "tests/host/net/net_test_support.h"
#include "tests/support/spaced_hex.h"

namespace lt::test {
namespace {

struct Sent {
  int serial = -1, src = -1, dst = -1, module = -1, action = -1;
  std::string payload;
};

class SynCompTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterLogicHost();
    Lua();
    ASSERT_TRUE(peer_.Listen());
    net().SetIP("127.0.0.1");
    net().SetPort(peer_.port());
    net().Connect();
    ASSERT_TRUE(peer_.Accept());
    ASSERT_TRUE(net().IsConnected());
    constant_ = net().ScrambleConstant();
    net::PackageSerialNumber() = 250;
    hero_ = GameObject::Create("Hero");
    syn_ = hero_->AddComponent<SynComp>();
  }
  void TearDown() override {
    net().Close();
    net().SetNetWorkResult(NetResult::Unknown);
    net().SetIP("");
    net().SetPort(0);
    net::PackageSerialNumber() = 0;
    ScriptFixture::TearDown();
  }
  Network& net() { return Premier::Instance().GetNetwork(); }
  void Face(float yaw) { hero_->transform()->set_eulerAngles(Vector3(0, yaw, 0)); }

  // The next frame the peer receives, unscrambled and taken apart.
  Sent Next() {
    Sent s;
    auto f = peer_.ReadFrame(constant_);
    EXPECT_TRUE(f.has_value()) << "no frame arrived";
    if (!f || f->size() < net::CLIENT_HEADER_LEN) return s;
    const auto& b = *f;
    EXPECT_EQ(b[0] | (b[1] << 8), static_cast<int>(b.size()) - 2);
    s.serial = b[2];
    s.src = b[3];
    s.dst = b[4];
    s.module = b[5] | (b[6] << 8);
    s.action = b[7] | (b[8] << 8);
    s.payload.assign(b.begin() + net::CLIENT_HEADER_LEN, b.end());
    return s;
  }
  // The next frame must be an AI message from client to server with this action and payload.
  void ExpectAi(int action, const std::string& payloadHex) {
    Sent s = Next();
    EXPECT_EQ(s.src, ENDPOINT_GAMECLIENT);
    EXPECT_EQ(s.dst, ENDPOINT_GAMESERVER);
    EXPECT_EQ(s.module, MSG_MODULEID_AI);
    EXPECT_EQ(s.action, action);
    EXPECT_EQ(SpacedHex(s.payload), payloadHex);
  }
  int32_t SentSceneId() {
    Sent s = Next();
    EXPECT_EQ(s.action, MSG_AI_POSITION);
    ai::CS_AI_POSITION m;
    EXPECT_TRUE(m.ParseFromString(s.payload));
    return m.sceneid();
  }

  testing::TestPeer peer_;
  uint8_t constant_ = 0;
  Handle<GameObject> hero_;
  SynComp* syn_ = nullptr;
};

TEST_F(SynCompTest, EachSendIsOneFramedAiMessageWithItsExactPayload) {
  struct Case {
    const char* what;
    float yaw;
    std::function<void(SynComp&)> call;
    int action;
    std::string payload;
  };
  const Case cases[] = {
      {"facing 0 sends 0.001", 0, [](SynComp& s) { s.SyncOrientation(); }, MSG_AI_TURNFACE, "0D 6F 12 83 3A"},
      {"facing 90", 90, [](SynComp& s) { s.SyncOrientation(); }, MSG_AI_TURNFACE, "0D 00 00 B4 42"},
      {"attack with a target", 180, [](SynComp& s) { s.SyncAttack(1001, "123456789012"); }, MSG_AI_ATTACK,
       "08 E9 07 10 94 B4 E4 F4 CB 03 1D 00 00 34 43"},
      {"attack with a target that is no number", 180, [](SynComp& s) { s.SyncAttack(1001, "boss"); }, MSG_AI_ATTACK,
       "08 E9 07 1D 00 00 34 43"},
      {"attack facing 0 keeps the zero", 0, [](SynComp& s) { s.SyncAttack(5, "1"); }, MSG_AI_ATTACK, "08 05 10 01"},
      {"run to the origin", 0, [](SynComp& s) { s.SyncRun(Vector3(0, 0, 0)); }, MSG_AI_RUN, ""},
      {"run", 0, [](SynComp& s) { s.SyncRun(Vector3(1.5f, 0, -7)); }, MSG_AI_RUN,
       SpacedHex(ai::EncodeRun(1.5f, 0, -7))},
      {"position without WorldModule is scene 0", 0, [](SynComp& s) { s.SyncPosition(Vector3(10, 0.5f, -7)); },
       MSG_AI_POSITION, "0D 00 00 20 41 15 00 00 00 3F 1D 00 00 E0 C0"},
      {"attack position", 270, [](SynComp& s) { s.SyncAttackPos(-1, 1, 2, 3); }, MSG_AI_ATTACK_POS,
       SpacedHex(ai::EncodeAttackPos(-1, 1, 2, 3, 270))},
  };
  int serial = 250;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Face(c.yaw);
    c.call(*syn_);
    const uint8_t before = net::PackageSerialNumber();
    ExpectAi(c.action, c.payload);
    EXPECT_EQ(before, static_cast<uint8_t>(serial + 1));  // one serial number per send, wrapping
    serial = (serial + 1) & 0xFF;
  }
}

TEST_F(SynCompTest, WholeAndHalfDegreeYawsAreReadExactly) {
  // A float quaternion carries the angle to about 0.00001 degree; the orientation sent must
  // still be the angle the hero was turned to, not its neighbouring float.
  for (int tenth = 0; tenth < 3600; tenth += 5) {
    const float yaw = static_cast<float>(tenth) / 10.0f;
    Face(yaw);
    EXPECT_EQ(syn_->Yaw(), yaw) << yaw;
  }
  Face(-90);
  EXPECT_EQ(syn_->Yaw(), 270.0f);
  hero_->transform()->set_eulerAngles(Vector3(30, 45, 10));  // pitch and roll leave the yaw alone
  EXPECT_EQ(syn_->Yaw(), 45.0f);
}

TEST_F(SynCompTest, ScriptsDriveTheSenderAndSeeTheIds) {
  Run(R"(
    assert(ENDPOINT.ENDPOINT_GAMECLIENT == 2 and ENDPOINT.ENDPOINT_GAMESERVER == 1 and ENDPOINT.ENDPOINT_MAXID == 10)
    assert(MSG_MODULEID.MSG_MODULEID_AI == 24 and MSG_MODULEID.MSG_MODULEID_GAMEBEGIN == 10)
    assert(MSG_MODULEID.MSG_MODULEID_NONE == 0 and MSG_MODULEID[5] == nil)
    assert(MSG_AI_ACTIONID.MSG_AI_DAMAGE == 6 and MSG_AI_ACTIONID.MSG_AI_SHOWFX == 17)
    local hero = GameObject.Find("Hero")
    local s = hero:GetComponent("SynComp")
    assert(s.isPause == false)
    hero.transform.eulerAngles = Vector3.New(0, 180, 0)
    s:SyncAttack(1001, "123456789012")
    s:SyncRun(Vector3.New(0, 0, 0))
    s:SyncOrientation()
    s:SyncAttackPos(11, 1, 2, 3)
    WorldModule = { sceneId = 1002 }
    s:SyncPosition(Vector3.New(10, 0.5, -7))
  )");
  ExpectAi(MSG_AI_ATTACK, "08 E9 07 10 94 B4 E4 F4 CB 03 1D 00 00 34 43");
  ExpectAi(MSG_AI_RUN, "");
  ExpectAi(MSG_AI_TURNFACE, "0D 00 00 34 43");
  ExpectAi(MSG_AI_ATTACK_POS, SpacedHex(ai::EncodeAttackPos(11, 1, 2, 3, 180)));
  ExpectAi(MSG_AI_POSITION, "0D 00 00 20 41 15 00 00 00 3F 1D 00 00 E0 C0 20 EA 07");

  // A sender added by a script works the same.
  Run(R"(
    local other = GameObject.New("Other")
    other:AddComponent("SynComp"):SyncRun(Vector3.New(1, 0, 0))
  )");
  ExpectAi(MSG_AI_RUN, "0D 00 00 80 3F");
}

TEST_F(SynCompTest, WhilePausedNothingIsSentAndNoSerialIsUsed) {
  Run(R"(
    local s = GameObject.Find("Hero"):GetComponent("SynComp")
    s.isPause = true
    s:SyncRun(Vector3.New(1, 2, 3))
    s:SyncPosition(Vector3.New(1, 2, 3))
    s:SyncOrientation()
    s:SyncAttack(1, "2")
    s:SyncAttackPos(1, 2, 3, 4)
  )");
  EXPECT_TRUE(syn_->isPause);
  EXPECT_EQ(net::PackageSerialNumber(), 250);
  Run("GameObject.Find('Hero'):GetComponent('SynComp').isPause = false");
  syn_->SyncRun(Vector3(0, 0, 5));
  Sent s = Next();  // the first frame the peer sees is the one after the pause
  EXPECT_EQ(s.serial, 250);
  EXPECT_EQ(s.action, MSG_AI_RUN);
  EXPECT_EQ(SpacedHex(s.payload), "1D 00 00 A0 40");
}

TEST_F(SynCompTest, SceneIdComesFromTheScripts) {
  const std::pair<const char*, int32_t> cases[] = {
      {"WorldModule = nil", 0},
      {"WorldModule = {}", 0},
      {"WorldModule = { sceneId = 7 }", 7},
      {"WorldModule = { sceneId = 2.5 }", 2},
      {"WorldModule = { sceneId = 3.5 }", 4},
      {"WorldModule = { sceneId = -2.5 }", -2},
      {"WorldModule = { sceneId = 2.6 }", 3},
      {"WorldModule = { sceneId = -2147483648 }", -2147483647 - 1},
      {"WorldModule = { sceneId = '12' }", 12},
  };
  for (auto& [code, want] : cases) {
    Run(code);
    syn_->SyncPosition(Vector3(1, 2, 3));
    EXPECT_EQ(SentSceneId(), want) << code;
  }
  // Not a number, or out of range: the caller gets the error and nothing is sent.
  for (const char* code : {"WorldModule = { sceneId = 2147483648 }", "WorldModule = { sceneId = 'abc' }",
                           "WorldModule = { sceneId = {} }", "WorldModule = { sceneId = 0/0 }"}) {
    SCOPED_TRACE(code);
    Run(code);
    EXPECT_ANY_THROW(syn_->SyncPosition(Vector3(1, 2, 3)));
    Run(R"(
      local s = GameObject.Find("Hero"):GetComponent("SynComp")
      local ok, err = pcall(s.SyncPosition, s, Vector3.New(1, 2, 3))
      assert(not ok and tostring(err):find("WorldModule.sceneId"), tostring(err))
    )");
  }
  syn_->SyncRun(Vector3(0, 0, 0));
  ExpectAi(MSG_AI_RUN, "");  // the failed positions left no frame behind
}

TEST_F(SynCompTest, ADamageBroadcastReachesTheAiHandlerUnchanged) {
  ai::SC_AI_DAMAGE dmg;
  dmg.set_entityuid(900000000001ULL);
  dmg.set_skillid(3005);
  auto* v = dmg.add_victims();
  v->set_uid(42);
  v->set_blood(-350);
  dmg.add_victims()->set_uid(43);
  const std::string bytes = dmg.SerializeAsString();

  // The scripts decode it with their own copy of the descriptors.
  google::protobuf::FileDescriptorSet set;
  ai::SC_AI_DAMAGE::descriptor()->file()->CopyTo(set.add_file());
  Lua().SetGlobal("AI_DESCRIPTORS", set.SerializeAsString());
  Run(R"(
    assert(pb.load(AI_DESCRIPTORS))
    got = {}
    function OnAI(action, data)
      local m = pb.decode("lt.ai.SC_AI_DAMAGE", data)
      got[#got + 1] = { action = action, data = data, blood = m.Victims[1].Blood, uid2 = m.Victims[2].UID }
    end
    Premier.Instance:RegisterLuaModule(MSG_MODULEID.MSG_MODULEID_AI, "OnAI")
  )");
  peer_.Write(testing::ServerFrame(testing::Body(MSG_MODULEID_AI, MSG_AI_DAMAGE, bytes)));
  ASSERT_TRUE(testing::WaitFor([&] { return net().GetRecvMsgLength() == 1; }));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Eval<int>("#got"), 1);
  EXPECT_EQ(Eval<int>("got[1].action"), MSG_AI_DAMAGE);
  EXPECT_EQ(Eval<std::string>("got[1].data"), bytes);
  EXPECT_EQ(Eval<int>("got[1].blood"), -350);
  EXPECT_EQ(Eval<int>("got[1].uid2"), 43);
}

}  // namespace
}  // namespace lt::test
