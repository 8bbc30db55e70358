// What a script sets is what goes on the wire: the serial counter scripts read and write is
// the one framing takes and advances, and the connect line names the zone scripts set. Driven
// from Lua against a real peer on loopback (the receive thread runs, so under TSan too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "host/net/frame.h"
#include "host/logic/premier.h"
#include "host/script/register_script.h"
#include "tests/host/net/net_test_support.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kScramble = 0x5C;

class WireFromScriptsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterScriptHost();
    Settings::Set("scramble", std::to_string(kScramble));
    ASSERT_TRUE(peer_.Listen());
    Run("net = Premier.Instance:GetNetwork(); net.IP = '127.0.0.1'; net.PORT = " + std::to_string(peer_.port()));
  }
  void TearDown() override {
    Premier::Instance().GetNetwork().Close();
    Premier::Instance().GetNetwork().IP.clear();
    Premier::Instance().GetNetwork().PORT = 0;
    Run("Helper.tZoneID_ = 0; Helper.tPackageSerialNumber = 0");
    Settings::Clear();
    ScriptFixture::TearDown();
  }
  testing::TestPeer peer_;
};

TEST_F(WireFromScriptsTest, TheSerialAScriptSetsIsTheOneOnTheWire) {
  Run(R"(
    net:Connect()
    Helper.tPackageSerialNumber = 5
    ok = net:SendFromLua(2, 1, 24, 1)
    after = Helper.tPackageSerialNumber
  )");
  ASSERT_TRUE(peer_.Accept());
  EXPECT_TRUE(Eval<bool>("ok"));
  EXPECT_EQ(Eval<int>("after"), 6) << "the send took 5 and advanced the counter scripts see";
  // The example frame exactly as the peer reads it, still scrambled.
  auto wire = peer_.Read(9);
  ASSERT_TRUE(wire);
  EXPECT_EQ(*wire, (Bytes{0x07, 0x00, 0x07, 0x03, 0x19, 0x18, 0x01, 0x01, static_cast<uint8_t>(0x00 ^ kScramble)}));
  Bytes plain = *wire;
  net::Unscramble(plain, kScramble);
  EXPECT_EQ(plain, (Bytes{0x07, 0x00, 0x05, 0x02, 0x01, 0x18, 0x00, 0x01, 0x00}));

  // Wrapping from 255 to 0, seen by scripts and on the wire alike.
  Run(R"(
    Helper.tPackageSerialNumber = 255
    net:SendFromLua(2, 1, 24, 1)
    net:SendFromLua(2, 1, 24, 1)
    wrapped = Helper.tPackageSerialNumber
  )");
  auto a = peer_.ReadFrame(kScramble), b = peer_.ReadFrame(kScramble);
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)[2], 255);
  EXPECT_EQ((*b)[2], 0);
  EXPECT_EQ(Eval<int>("wrapped"), 1);
}

TEST_F(WireFromScriptsTest, TheConnectLineNamesTheZoneScriptsSet) {
  Run("Helper.tZoneID_ = 7; net:Connect()");
  ASSERT_TRUE(peer_.Accept());
  EXPECT_TRUE(Logged("以同步方式开始连接服务器：IP[127.0.0.1] PORT[" + std::to_string(peer_.port()) + "] Zone[7]",
                     LogType::Log));
}

}  // namespace
}  // namespace lt::test
