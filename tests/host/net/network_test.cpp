// The connection without a live peer: what happens before connecting, a refused connection,
// the queue, OnConnectClose and the reconnect machine stepped by hand (no receive thread is
// ever started here).
#include "host/net/network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/scene/world.h"
#include "host/log/log_center.h"
#include "tests/host/net/net_test_support.h"
#include "tests/support/closed_port.h"

namespace lt {
namespace {

using testing::LogCapture;
using RS = Network::ReconnectStatus;

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The serial number lives outside the Network object and survives it, so each test starts it
    // from 0.
    net::PackageSerialNumber() = 0;
    LogCenter::Create();
    LogCenter::OpenTrace(LogTraceType::Control);  // log-centre lines come back to the console
  }
  void TearDown() override {
    LogCenter::Release();
    Settings::Clear();
  }
  // Members are destroyed in reverse order, so the connection goes first, while the refusing port
  // and the log capture still exist. Anything it logs on the way out still lands in the capture.
  LogCapture log_;
  test::ClosedPort closed_;  // refuses connections while the test runs
  Network net_;
};

TEST_F(NetworkTest, FreshConnectionState) {
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::Unknown);
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_FALSE(net_.HasConnection());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
  EXPECT_FALSE(net_.PopPacket().has_value());
}

TEST_F(NetworkTest, SendWhileNotConnectedUsesNoSerialNumber) {
  net::PackageSerialNumber() = 77;
  EXPECT_FALSE(net_.Send(2, 1, 24, 1, std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(net_.SendFromLua(2, 1, 24, 1));
  EXPECT_FALSE(net_.Send(std::span<const uint8_t>()));
  // A refused send must not use up a number, or the sequence of frames that really go out would
  // have a gap.
  EXPECT_EQ(net::PackageSerialNumber(), 77);
}

TEST_F(NetworkTest, ConnectWithoutAddressOrPortDoesNothing) {
  const std::pair<std::string, int> cases[] = {{"", 1234}, {"127.0.0.1", 0}, {"", 0}};
  // The same object serves all rows, so both values are set each time. An empty address or a zero
  // port is enough on its own to stop the attempt before anything is logged or changed.
  for (auto& [ip, port] : cases) {
    net_.SetIP(ip);
    net_.SetPort(port);
    net_.Connect();
    EXPECT_TRUE(log_.Lines().empty()) << ip << ":" << port;  // not even the close line
    EXPECT_EQ(net_.GetNetWorkResult(), NetResult::Unknown);
  }
}

TEST_F(NetworkTest, RefusedConnectionIsASocketErrorAndRaisesTheResultEvent) {
  std::vector<NetResult> results;
  net_.eConnectResult_.Add([&](NetResult r) { results.push_back(r); });
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  // The stored state and the raised event carry different values for the same failure:
  // error_connect in the object, Failed_ConnectServer for the handlers.
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::error_connect);
  EXPECT_EQ(results, std::vector<NetResult>{NetResult::Failed_ConnectServer});
  EXPECT_TRUE(log_.Has(LogType::Log, "开始关闭网络连接"));
  EXPECT_TRUE(log_.Has(LogType::Log,
                       "以同步方式开始连接服务器：IP[127.0.0.1] PORT[" + std::to_string(net_.PORT) + "] Zone[0]"));
  // Only the prefix is compared, because the rest of the line is the error's own text.
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Connect SocketException msg="));
  EXPECT_TRUE(net_.HasConnection());  // the object exists, unconnected
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_FALSE(net_.HasReceiveThread());
  // A raw write on the never-connected object fails as an error.
  EXPECT_FALSE(net_.Send(std::vector<uint8_t>{1}));
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Send other exception msg="));
}

TEST_F(NetworkTest, UnresolvableNameIsASocketError) {
  std::vector<NetResult> results;
  net_.eConnectResult_.Add([&](NetResult r) { results.push_back(r); });
  // The top-level name .invalid is reserved and never resolves, so the attempt fails at the name
  // lookup.
  net_.SetIP("no-such-host.invalid");
  net_.SetPort(80);
  net_.Connect();
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::error_connect);
  EXPECT_EQ(results, std::vector<NetResult>{NetResult::Failed_ConnectServer});
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Connect SocketException msg="));
}

TEST_F(NetworkTest, ZoneIdComesFromTheHook) {
  // The hook has to be in place before Connect, which puts the zone id into its opening log line;
  // without a hook that line says Zone[0].
  net_.SetHooks({.zone_id = [] { return 42; }, .on_connect_close = {}});
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  EXPECT_TRUE(log_.HasPrefix(LogType::Log, "以同步方式开始连接服务器：IP[127.0.0.1] PORT["));
  bool found = false;
  for (auto& [t, line] : log_.Lines()) found |= line.ends_with("Zone[42]");
  EXPECT_TRUE(found);
}

TEST_F(NetworkTest, BadScrambleSettingFailsConnectWithoutTouchingTheState) {
  // 300 does not fit in one byte, so reading the setting throws. Connect catches and logs this,
  // and the result stays Unknown instead of becoming error_connect as it does after a socket
  // failure.
  Settings::Set("scramble", "300");
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Connect 异常:"));
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::Unknown);
}

TEST_F(NetworkTest, QueueIsFifoAndCopiesOnlyTheGivenLength) {
  uint8_t buf[] = {1, 2, 3, 4, 5};
  net_.PushPacket(buf, 3);
  net_.PushPacket(buf, 0);
  // Changing the buffer after two pushes shows that the queue holds copies: the first packet still
  // starts with 1 and the last one with 9.
  buf[0] = 9;
  net_.PushPacket(buf, 5);
  EXPECT_EQ(net_.GetRecvMsgLength(), 3);
  EXPECT_EQ(*net_.PopPacket(), (std::vector<uint8_t>{1, 2, 3}));
  // A packet of length 0 is a real entry: it counts towards the queue length and comes out as an
  // empty vector, unlike the nullopt of an empty queue.
  EXPECT_EQ(*net_.PopPacket(), std::vector<uint8_t>{});
  EXPECT_EQ(*net_.PopPacket(), (std::vector<uint8_t>{9, 2, 3, 4, 5}));
  EXPECT_FALSE(net_.PopPacket());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
}

TEST_F(NetworkTest, OnConnectCloseNeedsAConnectionObject) {
  int calls = 0;
  net_.SetHooks({.zone_id = {}, .on_connect_close = [&] { ++calls; }});
  // Without a connection object this returns at once, with no hook call and no log line.
  net_.OnConnectClose();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log_.Lines().empty());
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  uint8_t b = 1;
  net_.PushPacket(&b, 1);
  // The refused attempt has left an object, so the close takes full effect: the hook runs once,
  // the object goes, queued packets are dropped and the result becomes idle_connect.
  net_.OnConnectClose();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(net_.HasConnection());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::idle_connect);
}

// No address set: Check finds no connection object and goes straight to Reconnect, whose
// attempt does nothing; the cycle is then the 10 s of WaitConnect alone.
TEST_F(NetworkTest, ReconnectCycleWithoutAConnectionObject) {
  net_.StartCheckReconnect();
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Check);
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Reconnect);
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
  EXPECT_EQ(net_.m_nReconnectTimes, 1);
  EXPECT_TRUE(log_.Has(LogType::Warning, "重新连接服务器"));
  // The wait ends only when the time is greater than 10 s. Steps of 1.0 and 0.25 are exact in
  // binary, so the sum is exactly 10.0 here and 10.25 after the next step, with no rounding to
  // blur the limit.
  for (int i = 0; i < 10; ++i) net_.ReconnectUpdate(1.0f);  // exactly 10.0 s: not yet
  EXPECT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
  net_.ReconnectUpdate(0.25f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Check);
  // The timer is cleared on leaving the state; otherwise the next wait would begin with the time
  // already spent.
  EXPECT_EQ(net_.m_fReconnectTime, 0.0f);
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Reconnect);
}

// A refused attempt leaves an unconnected object: Check closes it and the full cycle runs,
// StartConnect then WaitConnect, each longer than 10 s.
TEST_F(NetworkTest, ReconnectCycleAgainstARefusingAddress) {
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  ASSERT_TRUE(net_.HasConnection());
  net_.StartCheckReconnect();
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  EXPECT_FALSE(net_.HasConnection());
  // Each pass begins in StartConnect, where the update before the loop or the last one of the
  // previous pass left the machine. The attempt is refused again and leaves a new unconnected
  // object, which Check closes to start the next pass.
  for (int cycle = 1; cycle <= 3; ++cycle) {
    int steps = 0;
    while (net_.m_nReconnectStatus == RS::StartConnect) {
      net_.ReconnectUpdate(0.5f);
      ++steps;
    }
    // Twenty steps of 0.5 reach exactly 10.0 s, which is not enough; the 21st passes the limit.
    // The count being the same in all three passes also shows that the timer starts from zero each
    // time.
    EXPECT_EQ(steps, 21);  // 10.5 s > 10.0 s
    EXPECT_EQ(net_.m_nReconnectStatus, RS::Reconnect);
    net_.ReconnectUpdate(0.5f);
    EXPECT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
    EXPECT_EQ(net_.m_nReconnectTimes, cycle);
    EXPECT_EQ(net_.GetNetWorkResult(), NetResult::error_connect);
    while (net_.m_nReconnectStatus == RS::WaitConnect) net_.ReconnectUpdate(0.5f);
    EXPECT_EQ(net_.m_nReconnectStatus, RS::Check);
    net_.ReconnectUpdate(0.5f);
    EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  }
}

TEST_F(NetworkTest, ReconnectWaitsStandStillAtTimeScaleZero) {
  World world;
  net_.SetIP("127.0.0.1");
  net_.SetPort(closed_.port());
  net_.Connect();
  net_.StartCheckReconnect();
  // One step gives the update without an argument a frame time to read. Leaving Check needs no
  // elapsed time, so a single update is enough to reach StartConnect.
  world.Step(0.1f);
  net_.ReconnectUpdate();
  ASSERT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  Time::SetTimeScale(0);
  // These steps add up to 25 s unscaled, well over the limit, yet at scale 0 they add nothing to
  // the timer.
  for (int i = 0; i < 100; ++i) {
    world.Step(0.25f);
    net_.ReconnectUpdate();
  }
  EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  EXPECT_EQ(net_.m_fReconnectTime, 0.0f);
  Time::SetTimeScale(1);
  // 41 steps of 0.25 make 10.25 s, the first sum above 10. One step fewer would still be waiting,
  // and one more would already carry out Reconnect and move on to WaitConnect.
  for (int i = 0; i < 41; ++i) {
    world.Step(0.25f);
    net_.ReconnectUpdate();
  }
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Reconnect);
}

TEST_F(NetworkTest, ConnectResultDrivesSendReconnect) {
  // While the machine is not started, a failed result leaves it at None.
  net_.OnConnectResult(NetResult::Failed_ConnectServer);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::None);
  net_.StartCheckReconnect();
  net_.StartCheckReconnect();  // restarts; the handler is subscribed once
  net_.ReconnectUpdate(0.1f);  // -> Reconnect
  net_.ReconnectUpdate(0.1f);  // -> WaitConnect
  // With no address set the attempt itself raises no result, so the events are raised by hand. A
  // failure leaves the machine to wait out its time, while a success cuts the wait short.
  net_.eConnectResult_.Raise(NetResult::Failed_ConnectServer);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
  net_.eConnectResult_.Raise(NetResult::Success_ConnectedServer);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::SendReconnect);
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Check);
  EXPECT_TRUE(log_.Has(LogType::Log, "连接成功，发送重连数据完成，进入CKECK状态"));
}

TEST_F(NetworkTest, StatesOutsideTheMachineDoNothing) {
  net_.m_nReconnectStatus = static_cast<RS>(9);
  // 100 s is far beyond the 10 s waits, so a state that counted time at all would show it here.
  net_.ReconnectUpdate(100.0f);
  EXPECT_EQ(net_.m_nReconnectStatus, static_cast<RS>(9));
  net_.m_nReconnectStatus = RS::None;
  net_.ReconnectUpdate(100.0f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::None);
  EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace lt
