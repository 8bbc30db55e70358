// The connection against a real peer on loopback: the receive thread cutting the stream at any
// read boundary, an oversized frame, a peer that hangs up mid-frame, Close while the thread is
// blocked, the client's frames as the peer unscrambles them, IPv6 and names, and the
// reconnect machine finding and re-establishing a dropped connection. Run under
// ThreadSanitizer as well.
#include <netdb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "host/log/log_center.h"
#include "host/net/network.h"
#include "tests/host/net/net_test_support.h"

namespace lt {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Body;
using testing::LogCapture;
using testing::ServerFrame;
using testing::TestPeer;
using testing::WaitFor;
using RS = Network::ReconnectStatus;

constexpr uint8_t kScramble = 0xA7;

class NetworkPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::Set("scramble", std::to_string(kScramble));
    net::PackageSerialNumber() = 0;
    LogCenter::Create();
    LogCenter::OpenTrace(LogTraceType::Control);
    ASSERT_TRUE(peer_.Listen());
  }
  void TearDown() override {
    net_.Close();
    LogCenter::Release();
    Settings::Clear();
  }
  // Connects the client and takes the peer's side of the connection.
  void ConnectBoth() {
    net_.SetIP("127.0.0.1");
    net_.SetPort(peer_.port());
    net_.Connect();
    ASSERT_EQ(net_.GetNetWorkResult(), NetResult::Success_ConnectedServer);
    ASSERT_TRUE(net_.IsConnected());
    ASSERT_TRUE(peer_.Accept());
  }
  std::vector<Bytes> Receive(size_t count) {
    std::vector<Bytes> got;
    WaitFor([&] {
      while (auto p = net_.PopPacket()) got.push_back(std::move(*p));
      return got.size() >= count;
    });
    return got;
  }

  LogCapture log_;  // declared first: outlives the connection's thread
  TestPeer peer_;
  Network net_;
};

TEST_F(NetworkPeerTest, ConnectLogsAndStartsTheReceiveThread) {
  ConnectBoth();
  EXPECT_TRUE(log_.Has(LogType::Log, "服务器已接受连接请求"));
  EXPECT_TRUE(log_.Has(LogType::Log, "开启接收数据线程"));
  EXPECT_TRUE(net_.IsReceiving());
}

TEST_F(NetworkPeerTest, FramesSplitAtEveryByteArriveIntact) {
  ConnectBoth();
  const Bytes a = Body(24, 1, "hello"), b = Body(4, 300, std::string(600, 'x'));
  Bytes stream = ServerFrame(a);
  for (uint8_t v : ServerFrame({})) stream.push_back(v);
  for (uint8_t v : ServerFrame(b)) stream.push_back(v);
  peer_.WriteByteByByte(stream);
  EXPECT_EQ(Receive(3), (std::vector<Bytes>{a, Bytes{}, b}));
}

TEST_F(NetworkPeerTest, ManyFramesInOneWriteArriveInOrder) {
  ConnectBoth();
  Bytes stream;
  std::vector<Bytes> sent;
  for (int i = 0; i < 2000; ++i) {
    sent.push_back(Body(24, i, std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26))));
    for (uint8_t v : ServerFrame(sent.back())) stream.push_back(v);
  }
  peer_.Write(stream);  // far more than one read's 8192 bytes
  EXPECT_EQ(Receive(sent.size()), sent);
}

// The frame thread drains while the receive thread fills: every packet once, in order.
TEST_F(NetworkPeerTest, DrainingWhileReceiving) {
  ConnectBoth();
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; i < 3000; ++i) peer_.Write(ServerFrame(Body(1, i, "p")));
    writing = false;
  });
  std::vector<int> actions;
  WaitFor([&] {
    while (auto p = net_.PopPacket()) actions.push_back((*p)[5] | ((*p)[6] << 8));
    (void)net_.GetRecvMsgLength();
    return actions.size() >= 3000;
  });
  writer.join();
  ASSERT_EQ(actions.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(actions[static_cast<size_t>(i)], i);
}

TEST_F(NetworkPeerTest, OversizedFrameDropsTheConnectionWithAnErrorLine) {
  ConnectBoth();
  Bytes stream = ServerFrame(Body(24, 1, "before"));
  const Bytes too_long{0x01, 0x20, 1, 2, 3};  // declares 8193 body bytes
  stream.insert(stream.end(), too_long.begin(), too_long.end());
  peer_.Write(stream);
  ASSERT_TRUE(WaitFor([&] { return net_.GetNetWorkResult() == NetResult::error_connect; }));
  EXPECT_TRUE(log_.Has(LogType::Error, "NetWork::SplitPackage packet too long! len=8193 max=8192"));
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_TRUE(peer_.SeesEnd());
  EXPECT_TRUE(WaitFor([&] { return !net_.IsReceiving(); }));
  EXPECT_EQ(net_.GetRecvMsgLength(), 1);  // what came before it is kept until Close
  // Writing on the dropped connection is refused before any byte moves.
  EXPECT_FALSE(net_.Send(2, 1, 24, 1));
  EXPECT_FALSE(net_.Send(Bytes{1, 2}));
  EXPECT_TRUE(log_.Has(LogType::Log, "Network::Send CanWrite return false"));

  // A new connection starts with fresh framing state.
  net_.Connect();
  ASSERT_TRUE(peer_.Accept());
  ASSERT_TRUE(net_.IsConnected());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
  peer_.Write(ServerFrame(Body(24, 2, "after")));
  EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(24, 2, "after")});
}

// A peer that outruns the frame thread past either bound of the queue makes the connection
// faulty: what fits stays queued, nothing beyond it is taken in, an error line gives the
// figures, the connection reports itself lost and the reconnect check replaces it.
TEST_F(NetworkPeerTest, AFullReceiveQueueDropsTheConnectionAndTheCheckReconnects) {
  const struct {
    const char* bound;
    const char* packets;
    const char* bytes;
    size_t body;  // payload bytes per frame (after the 7-byte head)
    size_t kept;  // packets queued when the bound is met
  } cases[] = {
      {"count, zero-length frames", "500", "67108864", 0, 500},
      {"bytes", "100000", "10000", 993, 10},  // 1000-byte bodies: the 11th would pass 10000
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bound);
    Settings::Set("net_queue_max_packets", k.packets);
    Settings::Set("net_queue_max_bytes", k.bytes);
    log_.Clear();
    ConnectBoth();
    Bytes stream;
    for (int i = 0; i < 3000; ++i) {
      const Bytes f = k.body == 0 ? ServerFrame({}) : ServerFrame(Body(24, i, std::string(k.body, 'x')));
      stream.insert(stream.end(), f.begin(), f.end());
      if (stream.size() > (1u << 20)) break;
    }
    std::thread writer([&] { peer_.Write(stream); });
    ASSERT_TRUE(WaitFor([&] { return net_.GetNetWorkResult() == NetResult::error_connect; }));
    EXPECT_TRUE(peer_.SeesEnd());
    writer.join();
    EXPECT_TRUE(WaitFor([&] { return !net_.IsReceiving(); }));
    EXPECT_FALSE(net_.IsConnected());
    EXPECT_EQ(static_cast<size_t>(net_.GetRecvMsgLength()), k.kept);
    EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork receive queue full: " + std::to_string(k.kept) + " packets"));
    // The scripts' check finds the lost connection, closes it (emptying the queue) and
    // reconnects after its waits.
    net_.StartCheckReconnect();
    net_.ReconnectUpdate(0.5f);
    EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
    EXPECT_EQ(net_.GetRecvMsgLength(), 0);
    EXPECT_EQ(net_.QueuedBytes(), 0u);
    for (int i = 0; i < 22 && net_.m_nReconnectStatus != RS::WaitConnect; ++i) net_.ReconnectUpdate(0.5f);
    ASSERT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
    ASSERT_TRUE(peer_.Accept());
    EXPECT_TRUE(net_.IsConnected());
    peer_.Write(ServerFrame(Body(24, 2, "again")));
    EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(24, 2, "again")});
    net_.m_nReconnectStatus = RS::None;
    net_.Close();
  }
}

// Below the bounds nothing is lost, however long the stream: the frame thread keeps up.
TEST_F(NetworkPeerTest, AHealthyStreamUnderTheBoundsLosesNothing) {
  Settings::Set("net_queue_max_packets", "200");
  ConnectBoth();
  std::atomic<int> acked{0};
  std::thread writer([&] {
    // At most 100 frames ahead of the reader, so the queue never holds more than that.
    for (int i = 0; i < 5000; ++i) {
      while (i - acked.load() >= 100) std::this_thread::sleep_for(std::chrono::microseconds(50));
      peer_.Write(ServerFrame(Body(1, i, "p")));
    }
  });
  std::vector<int> actions;
  WaitFor([&] {
    while (auto p = net_.PopPacket()) {
      actions.push_back((*p)[5] | ((*p)[6] << 8));
      acked = static_cast<int>(actions.size());
    }
    return actions.size() >= 5000 || !net_.IsConnected();
  });
  writer.join();
  ASSERT_EQ(actions.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(actions[static_cast<size_t>(i)], i);
  EXPECT_TRUE(net_.IsConnected());
}

TEST_F(NetworkPeerTest, QueueBoundSettingsMustBePositiveIntegers) {
  for (const char* bad : {"0", "-3", "many"}) {
    SCOPED_TRACE(bad);
    Settings::Set("net_queue_max_packets", bad);
    log_.Clear();
    net_.SetIP("127.0.0.1");
    net_.SetPort(peer_.port());
    net_.Connect();
    EXPECT_FALSE(net_.IsConnected());
    EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Connect 异常:"));
    bool named = false;
    for (auto& [t, line] : log_.Lines()) named |= line.find("net_queue_max_packets") != std::string::npos;
    EXPECT_TRUE(named);
  }
}

TEST_F(NetworkPeerTest, PeerClosingMidFrameEndsTheThreadAndDeliversNothingPartial) {
  ConnectBoth();
  Bytes stream = ServerFrame(Body(24, 1, "whole"));
  const Bytes partial = ServerFrame(Body(24, 2, "cut short"));
  stream.insert(stream.end(), partial.begin(), partial.begin() + 6);
  peer_.Write(stream);
  EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(24, 1, "whole")});
  peer_.DropClient();
  // The stream has ended: the thread stops instead of reading an ended stream forever.
  ASSERT_TRUE(WaitFor([&] { return !net_.IsReceiving(); }));
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
  net_.Close();
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::idle_connect);
}

TEST_F(NetworkPeerTest, AFailingReadIsLoggedAndEndsTheThread) {
  ConnectBoth();
  peer_.ResetClient();
  ASSERT_TRUE(WaitFor([&] { return !net_.IsReceiving(); }));
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "Network receive SocketException: "));
  EXPECT_FALSE(net_.IsConnected());
  net_.StartCheckReconnect();
  net_.ReconnectUpdate(0.1f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);  // the check sees the loss
}

TEST_F(NetworkPeerTest, CloseEndsAThreadBlockedInARead) {
  ConnectBoth();
  peer_.Write(ServerFrame(Body(24, 1, "queued")));
  ASSERT_TRUE(WaitFor([&] { return net_.GetRecvMsgLength() == 1; }));
  ASSERT_TRUE(net_.IsReceiving());  // blocked in a read: the peer is silent
  net_.Close();
  EXPECT_FALSE(net_.HasReceiveThread());
  EXPECT_FALSE(net_.HasConnection());
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::idle_connect);
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);
  EXPECT_FALSE(net_.PopPacket());
  EXPECT_TRUE(peer_.SeesEnd());
  EXPECT_FALSE(log_.HasPrefix(LogType::Error, "Network::Close"));
}

TEST_F(NetworkPeerTest, ReconnectingReplacesTheConnectionAndItsThread) {
  ConnectBoth();
  net_.Connect();  // closes the first connection, then opens a second one
  ASSERT_TRUE(peer_.Accept());
  EXPECT_TRUE(net_.IsConnected());
  EXPECT_FALSE(log_.Has(LogType::Error, "ConnectCallback receive_thread_ != null"));
  peer_.Write(ServerFrame(Body(3, 3, "second")));
  EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(3, 3, "second")});
}

TEST_F(NetworkPeerTest, ClientFramesAsThePeerUnscramblesThem) {
  ConnectBoth();
  const Bytes payload{0x08, 0x96, 0x01, 0x00, 0xFF};
  ASSERT_TRUE(net_.Send(2, 1, 24, 7, payload));
  ASSERT_TRUE(net_.SendFromLua(2, 1, 0x1234, 0x4321, std::string("\x00z", 2)));
  ASSERT_TRUE(net_.Send(2, 1, 24, 1));
  auto f1 = peer_.ReadFrame(kScramble);
  auto f2 = peer_.ReadFrame(kScramble);
  auto f3 = peer_.ReadFrame(kScramble);
  ASSERT_TRUE(f1 && f2 && f3);
  EXPECT_EQ(*f1, (Bytes{12, 0, 0, 2, 1, 24, 0, 7, 0, 0x08, 0x96, 0x01, 0x00, 0xFF}));
  EXPECT_EQ(*f2, (Bytes{9, 0, 1, 2, 1, 0x34, 0x12, 0x21, 0x43, 0x00, 'z'}));
  EXPECT_EQ(*f3, (Bytes{7, 0, 2, 2, 1, 24, 0, 1, 0}));
}

TEST_F(NetworkPeerTest, RawSendIsNeitherFramedNorScrambled) {
  ConnectBoth();
  const Bytes raw{1, 2, 3, 4};
  ASSERT_TRUE(net_.Send(std::span<const uint8_t>(raw)));
  EXPECT_EQ(peer_.Read(4), raw);
  EXPECT_EQ(net::PackageSerialNumber(), 0);
}

TEST_F(NetworkPeerTest, SerialNumberWrapsOnTheWire) {
  ConnectBoth();
  net::PackageSerialNumber() = 254;
  std::vector<int> serials;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(net_.Send(2, 1, 24, 1));
    auto f = peer_.ReadFrame(kScramble);
    ASSERT_TRUE(f);
    serials.push_back((*f)[2]);
  }
  EXPECT_EQ(serials, (std::vector<int>{254, 255, 0, 1}));
}

TEST_F(NetworkPeerTest, SendLimitIsFourThousandBytesWithThePrefix) {
  ConnectBoth();
  Bytes largest(3991, 0x42), too_big(3992, 0x42);
  ASSERT_TRUE(net_.Send(2, 1, 24, 1, largest));
  auto f = peer_.ReadFrame(kScramble);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->size(), 4000u);
  EXPECT_EQ(Bytes(f->begin() + 9, f->end()), largest);
  EXPECT_FALSE(net_.Send(2, 1, 24, 1, too_big));
  EXPECT_TRUE(log_.Has(LogType::Error, "failed to send socket data! reason:net message is too long!!"));
  EXPECT_EQ(net::PackageSerialNumber(), 2);  // the refused frame used one up
  ASSERT_TRUE(net_.Send(2, 1, 24, 9));
  auto next = peer_.ReadFrame(kScramble);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[2], 2);
}

TEST_F(NetworkPeerTest, WritesToAVanishedPeerFailAsSocketErrors) {
  ConnectBoth();
  peer_.DropClient();
  // The first writes may still be accepted by the kernel; once the reset is back they fail.
  bool failed = WaitFor([&] { return !net_.Send(std::vector<uint8_t>(64, 1)); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(net_.GetNetWorkResult(), NetResult::error_connect);
  EXPECT_FALSE(net_.IsConnected());
  EXPECT_TRUE(log_.HasPrefix(LogType::Error, "NetWork::Send not connect msg="));
}

TEST_F(NetworkPeerTest, HealthyConnectionPassesTheCheckUntouched) {
  ConnectBoth();
  net_.StartCheckReconnect();
  net_.ReconnectUpdate(0.016f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::None);
  EXPECT_TRUE(net_.IsConnected());
  peer_.Write(ServerFrame(Body(1, 1, "still here")));
  EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(1, 1, "still here")});
}

// The full cycle against a peer that hangs up and then accepts again, stepped by hand.
TEST_F(NetworkPeerTest, DroppedConnectionIsFoundAndReestablished) {
  ConnectBoth();
  peer_.Write(ServerFrame(Body(24, 1, "old")));
  ASSERT_TRUE(WaitFor([&] { return net_.GetRecvMsgLength() == 1; }));
  peer_.DropClient();
  ASSERT_TRUE(WaitFor([&] { return !net_.IsReceiving(); }));

  net_.StartCheckReconnect();
  net_.ReconnectUpdate(0.5f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  EXPECT_FALSE(net_.HasConnection());
  EXPECT_EQ(net_.GetRecvMsgLength(), 0);                    // what arrived before the loss is discarded
  for (int i = 0; i < 20; ++i) net_.ReconnectUpdate(0.5f);  // 10.0 s: not more than 10
  EXPECT_EQ(net_.m_nReconnectStatus, RS::StartConnect);
  net_.ReconnectUpdate(0.5f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Reconnect);
  EXPECT_FALSE(net_.HasConnection());
  net_.ReconnectUpdate(0.5f);  // the attempt
  EXPECT_EQ(net_.m_nReconnectStatus, RS::WaitConnect);
  EXPECT_EQ(net_.m_nReconnectTimes, 1);
  ASSERT_TRUE(peer_.Accept());
  EXPECT_TRUE(net_.IsConnected());
  for (int i = 0; i < 21; ++i) net_.ReconnectUpdate(0.5f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::Check);
  net_.ReconnectUpdate(0.5f);
  EXPECT_EQ(net_.m_nReconnectStatus, RS::None);
  peer_.Write(ServerFrame(Body(24, 2, "new")));
  EXPECT_EQ(Receive(1), std::vector<Bytes>{Body(24, 2, "new")});
}

TEST(NetworkIPv6, LoopbackConnectSendAndReceive) {
  TestPeer peer;
  if (!peer.Listen(AF_INET6)) GTEST_SKIP() << "no IPv6 loopback";
  Settings::Set("scramble", "17");
  LogCapture log;
  Network net;
  net.SetIP("::1");
  net.SetPort(peer.port());
  net.Connect();
  ASSERT_EQ(net.GetNetWorkResult(), NetResult::Success_ConnectedServer);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(net.Send(2, 1, 24, 3, Bytes{5}));
  auto f = peer.ReadFrame(17);
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, (Bytes{8, 0, 0, 2, 1, 24, 0, 3, 0, 5}));
  peer.Write(ServerFrame(Body(24, 3, "v6")));
  ASSERT_TRUE(WaitFor([&] { return net.GetRecvMsgLength() == 1; }));
  EXPECT_EQ(*net.PopPacket(), Body(24, 3, "v6"));
  net.Close();
  Settings::Clear();
  net::PackageSerialNumber() = 0;
}

// A name goes through the resolver; the first address's family is the one used, so the peer
// listens on the loopback of that family.
TEST(NetworkNames, LocalhostResolvesAndConnects) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo("localhost", "1", &hints, &res) != 0 || !res) GTEST_SKIP() << "localhost does not resolve";
  const int family = res->ai_family == AF_INET6 ? AF_INET6 : AF_INET;
  ::freeaddrinfo(res);
  TestPeer peer;
  if (!peer.Listen(family)) GTEST_SKIP() << "no loopback for the resolved family";
  LogCapture log;
  Network net;
  net.SetIP("localhost");
  net.SetPort(peer.port());
  net.Connect();
  EXPECT_EQ(net.GetNetWorkResult(), NetResult::Success_ConnectedServer);
  EXPECT_TRUE(peer.Accept());
  EXPECT_TRUE(net.IsConnected());
  net.Close();
}

}  // namespace
}  // namespace lt
