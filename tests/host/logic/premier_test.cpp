/*
 * Drives the `Premier` singleton through its host-side surface: packet dispatch to Lua, the
 * network queue, timers, motion tables, the server clock and the speed check. Most tests push raw
 * packets straight into the network queue, call `ProcessNetMessage()`, and read back what a Lua
 * handler recorded in the global `got`. `Premier`, its `Network` and `TimerManager` are shared by
 * the tests, so state set in one of them has to be undone before the next runs. The later tests
 * approach the same objects from scripts, leaving results in Lua globals that `Eval` reads once
 * the chunk has ended.
 */
#include "host/logic/premier.h"

#include "host/data/timer_manager.h"
#include "host/logic/logic_services.h"
#include "host/logic/main_component.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/service_stand_ins.h"

namespace lt::test {
namespace {

// Builds a message in the layout dispatch reads: module at offset 3, action at offset 5, both
// 16-bit little-endian, payload from offset 7. `Packet(0xFFFE, 0x8000, "p")` therefore ends in FE
// FF 00 80 70. The masks drop anything above 16 bits, so a larger module id cannot be expressed
// here.
std::vector<uint8_t> Packet(int module, int action, const std::string& payload) {
  // Sized once: growing a 7-byte vector by the payload trips a false -Warray-bounds in GCC 12.
  std::vector<uint8_t> p(7 + payload.size());
  const uint8_t head[7] = {7,
                           1,
                           2,
                           static_cast<uint8_t>(module & 0xFF),
                           static_cast<uint8_t>((module >> 8) & 0xFF),
                           static_cast<uint8_t>(action & 0xFF),
                           static_cast<uint8_t>((action >> 8) & 0xFF)};
  std::copy(std::begin(head), std::end(head), p.begin());
  std::copy(payload.begin(), payload.end(), p.begin() + 7);
  return p;
}

// Fixture that makes the shared network look connected without opening a socket. Dispatch goes by
// the network result, not by a live connection, so setting the result is enough for queued packets
// to be delivered.
class PremierTest : public ScriptFixture {
 protected:
  // The result is set after `Close()` so that nothing closing does to it can survive into the
  // test. `Lua()` comes first because the script below needs a running state.
  void SetUp() override {
    ScriptFixture::SetUp();
    Lua();
    net().Close();
    net().SetNetWorkResult(NetResult::Success_ConnectedServer);
    // `OnA` appends "action:data" for each call, so both the order and the bytes of deliveries can
    // be checked. It must stay a global, since `RegisterLuaModule` looks handlers up by name.
    Run("got = {}; function OnA(action, data) got[#got + 1] = action .. ':' .. data end");
  }
  // Passing null clocks drops the lambdas a test installed. They capture that test's locals by
  // reference and would dangle if the singleton kept them.
  void TearDown() override {
    net().Close();
    net().SetNetWorkResult(NetResult::Unknown);
    Premier::Instance().SetClocks(nullptr, nullptr);
    ScriptFixture::TearDown();
  }
  Network& net() { return Premier::Instance().GetNetwork(); }
  void Queue(const std::vector<uint8_t>& p) { net().PushPacket(p.data(), static_cast<int>(p.size())); }
  std::string Got() { return Eval<std::string>("table.concat(got, ' ')"); }
};

TEST_F(PremierTest, DispatchesQueuedPacketsToTheRegisteredFunction) {
  Premier::Instance().RegisterLuaModule(12, "OnA");
  EXPECT_TRUE(Logged("OnA", LogType::Log));
  Queue(Packet(12, 3, "abc"));
  // The explicit length 3 keeps the embedded NUL in the string. The payload has to travel by
  // length all the way into Lua, or `got[2]` would stop at "4:x".
  Queue(Packet(12, 4, std::string("x\0y", 3)));
  Queue(Packet(12, 5, ""));  // exactly 7 bytes: an empty payload
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Eval<int>("#got"), 3);
  EXPECT_EQ(Eval<std::string>("got[2]"), std::string("4:x\0y", 5));
  EXPECT_EQ(Eval<std::string>("got[3]"), "5:");
}

// Polling without a connection must leave the queue alone rather than discard it: the length stays
// 1 through three other results, and the same packet is delivered once the result becomes success.
TEST_F(PremierTest, NothingHappensUnlessConnected) {
  Premier::Instance().RegisterLuaModule(12, "OnA");
  Queue(Packet(12, 1, "a"));
  for (NetResult r : {NetResult::Unknown, NetResult::error_connect, NetResult::idle_connect}) {
    net().SetNetWorkResult(r);
    Premier::Instance().ProcessNetMessage();
    EXPECT_EQ(net().GetRecvMsgLength(), 1) << NetResultName(r);
  }
  net().SetNetWorkResult(NetResult::Success_ConnectedServer);
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "1:a");
}

TEST_F(PremierTest, AShortPacketIsDroppedAndEndsTheStep) {
  Premier::Instance().RegisterLuaModule(12, "OnA");
  // Six bytes, one fewer than the 7-byte header, so there is no complete action id to read. The
  // packet is taken off the queue and the step stops there, which leaves the second packet for the
  // next call.
  Queue({1, 2, 3, 4, 5, 6});
  Queue(Packet(12, 9, "later"));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "");
  EXPECT_EQ(net().GetRecvMsgLength(), 1);
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "9:later");
}

// Both ids are read as signed 16-bit values: 0xFFFE is 65534 - 65536 = -2, and 0x8000 becomes
// -32768. A handler for such a module must be registered under the negative number.
TEST_F(PremierTest, IdsAbove32767ArriveNegative) {
  Premier::Instance().RegisterLuaModule(-2, "OnA");  // 0xFFFE on the wire
  Queue(Packet(0xFFFE, 0x8000, "p"));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "-32768:p");
}

// Registration resolves the name to a function value at once and keeps that value. Assigning a new
// `OnB` afterwards changes only the global, so the packet yields "B1" and not "new"; the absence
// of "1:" shows that `OnA` was replaced, not chained.
TEST_F(PremierTest, RegisteringAgainReplacesTheHandlerAndLaterRedefinitionIsNotSeen) {
  Run("function OnB(action, data) got[#got + 1] = 'B' .. action end");
  Premier::Instance().RegisterLuaModule(3, "OnA");
  Premier::Instance().RegisterLuaModule(3, "OnB");
  Run("function OnB(action, data) got[#got + 1] = 'new' end");
  Queue(Packet(3, 1, ""));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "B1");
}

TEST_F(PremierTest, ModuleIdsAreKeptWhole) {
  // 65560 is 24 in 16 bits: registering it must not replace module 24, and a packet for
  // module 24 still reaches 24's handler (dispatch reads the 16-bit id from the body).
  Run(R"(
    function OnBig(action, data) got[#got + 1] = 'big' .. action end
    Premier.Instance:RegisterLuaModule(24, "OnA")
    Premier.Instance:RegisterLuaModule(65560, "OnBig")
  )");
  Queue(Packet(24, 1, "x"));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "1:x");
  // A null handler unregisters the module. Both ids are removed because the registry belongs to
  // the shared `Premier`.
  Premier::Instance().RegisterHandler(24, nullptr);
  Premier::Instance().RegisterHandler(65560, nullptr);
}

// A packet leaves the queue before its handler can fail, so a bad message is lost once instead of
// failing again on every later step. The exception reaches the caller of `ProcessNetMessage()`,
// and the packets behind it wait for the next call.
TEST_F(PremierTest, HandlerErrorsLoseThePacketAndKeepTheRest) {
  struct Case {
    const char* what;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"script error",
       [this] {
         Run("function Bad() error('handler failed') end");
         Premier::Instance().RegisterLuaModule(5, "Bad");
       }},
      {"no handler", [] {}},
      {"name that is not a function", [] { Premier::Instance().RegisterLuaModule(5, "NoSuchFunction"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    net().Close();
    net().SetNetWorkResult(NetResult::Success_ConnectedServer);
    Run("got = {}");
    Premier::Instance().RegisterLuaModule(6, "OnA");
    c.setup();
    Queue(Packet(5, 1, "lost"));
    Queue(Packet(6, 2, "kept"));
    // Two packets were queued. The failing one is gone after the throw, so one remains, and the
    // next call delivers it as "2:kept".
    EXPECT_ANY_THROW(Premier::Instance().ProcessNetMessage());
    EXPECT_EQ(net().GetRecvMsgLength(), 1);
    Premier::Instance().ProcessNetMessage();
    EXPECT_EQ(Got(), "2:kept");
    // Unregistering module 5 keeps the cases independent. Otherwise `Bad` from the first case
    // would still answer in the "no handler" case, which would then throw for the wrong reason.
    Premier::Instance().RegisterHandler(5, nullptr);
  }
}

TEST_F(PremierTest, TheTenMillisecondBudgetSpreadsABurstOverFrames) {
  int64_t now = 0;
  // Each reading moves the clock 4 ms on: a packet "takes" about 4 ms.
  Premier::Instance().SetClocks([&] { return now += 4'000'000; }, nullptr);
  Premier::Instance().RegisterLuaModule(12, "OnA");
  for (int i = 0; i < 10; ++i) Queue(Packet(12, i, ""));
  std::vector<int> perFrame;
  // The loop ends only because a step takes at least one packet even when the budget is short. The
  // second frame starts at 20 ms and its packets end at 24, 28 and 32 ms, so it also handles
  // three.
  while (net().GetRecvMsgLength() > 0) {
    int before = net().GetRecvMsgLength();
    Premier::Instance().ProcessNetMessage();
    perFrame.push_back(before - net().GetRecvMsgLength());
  }
  // The step starts at 4 ms; packets end at 8, 12 and 16 ms: the third is the first to end more
  // than 10 ms after the start, so three a frame.
  EXPECT_EQ(perFrame, (std::vector<int>{3, 3, 3, 1}));
  // The tenth entry is the tenth packet, so splitting the burst across frames neither loses nor
  // reorders messages.
  EXPECT_EQ(Eval<std::string>("got[10]"), "9:");
}

// `Main` runs the receive step before it advances the timers, so an exception from dispatch skips
// the timers for that frame. The frame logs the error and the following frame runs normally.
TEST_F(PremierTest, MainStepEndsOnAFailingHandlerWithoutAdvancingTimers) {
  Handle<GameObject> go = GameObject::Create("Logic");
  go->AddComponent<Main>();
  auto timer = TimerManager::GetTimerManager().Add(std::string("test"));
  int fired = 0;
  timer->SetDuration(0.01f);
  timer->loop_forever_ = true;
  timer->eOnTimer.Add([&] { ++fired; });
  Step();  // Start
  // Taken after the first step, because the timer may already have fired by then. The comparisons
  // are relative for the same reason: how often a 0.01 s timer fires depends on the frame time.
  const int before = fired;
  Queue(Packet(99, 1, ""));  // no handler for 99
  Step();
  EXPECT_EQ(fired, before) << "timers are not advanced in a frame whose receive step failed";
  EXPECT_TRUE(LoggedContaining("no message handler for module 99"));
  Step();
  EXPECT_GT(fired, before);
  // The timer's callback captures the local `fired` by reference and the manager outlives this
  // test, so the timer must not stay active.
  TimerManager::GetTimerManager().Remove(timer);
}

// Rows 1 and 3 differ only in the case of the model name, so both land under "hero" in table
// order, while row 2 goes under "monster". Lookups must use the lower-cased name.
TEST_F(PremierTest, TheMotionConfigurationIsGroupedByLowerCasedModelName) {
  data::CreatureMotionConfig table;
  auto row = [&](int id, const char* model, const char* anim) {
    auto* r = table.add_items();
    r->set_id(id);
    r->set_modelname(model);
    r->set_animationname(anim);
    r->add_damageframe(0.25f);
    r->add_damageframe(0.5f);
  };
  row(1, "Hero", "attack1");
  row(2, "Monster", "bite");
  row(3, "hero", "attack2");
  std::string bytes = table.SerializeAsString();
  Premier& p = Premier::Instance();
  p.animation_events_ex.clear();
  // Holds a pointer to `bytes` instead of a copy, so assigning to `bytes` further down changes
  // what the next `ReadMotionConfig()` receives without wiring a new source.
  struct Descriptors final : DescriptorSource {
    std::string* bytes;
    std::optional<std::string> ReadDescriptor(const std::string& name) override {
      if (name == "CreatureMotionConfig") return *bytes;
      return std::nullopt;
    }
  } descriptors;
  descriptors.bytes = &bytes;
  lt::test::ScopedService<DescriptorSource> wired(&descriptors);
  p.ReadMotionConfig();
  ASSERT_EQ(p.animation_events_ex.size(), 2u);
  ASSERT_EQ(p.animation_events_ex["hero"].size(), 2u);
  EXPECT_EQ(p.animation_events_ex["hero"][0].id(), 1) << "file order";
  EXPECT_EQ(p.animation_events_ex["hero"][1].animationname(), "attack2");
  EXPECT_EQ(p.animation_events_ex["hero"][0].damageframe_size(), 2);
  EXPECT_EQ(p.animation_events_ex["monster"][0].id(), 2);

  // Clearing first means the empty check proves that a table which fails to decode adds no rows.
  p.animation_events_ex.clear();
  bytes = std::string("\x0a\xff\xff", 3);  // a length past the end
  p.ReadMotionConfig();
  EXPECT_TRUE(p.animation_events_ex.empty());
  EXPECT_TRUE(LoggedContaining("CreatureMotionConfig: the table does not decode"));
  // With no descriptor source at all, the read logs the table as absent and returns instead of
  // dereferencing null.
  Service<DescriptorSource>::Provide(nullptr);
  p.ReadMotionConfig();
  EXPECT_TRUE(LoggedContaining("CreatureMotionConfig: not in the descriptor bundle"));
}

// The second clock counts 100 ns ticks, 10,000,000 to the second. Server time is the value last
// set plus the whole seconds elapsed since then: 2.9 s gives 1000 + 2, and -7.1 s gives 1000 - 7.
// This test has no fixture, so it restores the clocks itself.
TEST(PremierClockTest, ServerTimeFollowsTheWallClock) {
  int64_t ticks = 5'000'000'000'000LL;
  Premier& p = Premier::Instance();
  p.SetClocks(nullptr, [&] { return ticks; });
  p.SetServerTime(1000);
  ticks += 29'000'000;  // 2.9 s
  EXPECT_EQ(p.GetServerTime(), 1002u);
  ticks -= 100'000'000;  // the device clock set back 10 s: -7.1 s truncates toward zero
  EXPECT_EQ(p.GetServerTime(), 993u);
  p.SetServerTime(0xFFFFFFFFu);
  ticks += 20'000'000;
  EXPECT_EQ(p.GetServerTime(), 1u) << "modulo 2^32";
  p.SetClocks(nullptr, nullptr);
}

// A UTC+8 day begins at 16:00 UTC, second 57600. Adding 28800 and dividing by 86400 gives the day
// number: 57599 falls in day 0 and 57600 in day 1. `CalcApartDay` is the second day minus the
// first, so swapping the arguments flips the sign.
TEST(PremierClockTest, DaysInUtcPlus8) {
  struct Case {
    uint32_t a, b;
    bool same;
    int apart;
  };
  const Case cases[] = {{57599, 57600, false, 1},
                        {57600, 57599, false, -1},
                        {0, 57599, true, 0},
                        {57600, 57600 + 86399, true, 0},
                        {0, 86400 * 365, false, 365}};
  for (const Case& c : cases) {
    EXPECT_EQ(Premier::IsSameDay(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(Premier::CalcApartDay(c.a, c.b), c.apart) << c.a << " " << c.b;
  }
  struct DateCase {
    uint32_t t;
    ServerDateTime d;
  };
  // The cases cover the epoch, a local midnight, the leap day of a century year and the largest
  // 32-bit time. The last needs arithmetic wider than 32 bits, since adding the 8-hour offset to
  // 0xFFFFFFFF would wrap to 1970.
  for (const DateCase& c :
       {DateCase{0, {1970, 1, 1, 8, 0, 0}}, DateCase{57600, {1970, 1, 2, 0, 0, 0}},
        DateCase{951782400 - 8 * 3600, {2000, 2, 29, 0, 0, 0}}, DateCase{0xFFFFFFFFu, {2106, 2, 7, 14, 28, 15}}}) {
    ServerDateTime d = Premier::GetDateTime(c.t);
    EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second),
              std::tie(c.d.year, c.d.month, c.d.day, c.d.hour, c.d.minute, c.d.second))
        << c.t;
  }
}

TEST(SpeedCheckTest, TripsOnlyWhenTheGameClockRunsAhead) {
  struct Case {
    const char* what;
    double gameRate;
    bool trips;
  };
  for (const Case& c :
       {Case{"real time", 1.0, false}, Case{"slightly fast", 1.1, false}, Case{"double speed", 2.0, true}}) {
    SpeedCheck s;
    bool tripped = false;
    // Feeds game time and real time at 30 samples a second for 10 s. At rate 1.1 the game clock
    // ends 1 s ahead, which is tolerated; at 2.0 it ends 10 s ahead. `|=` remembers a trip at any
    // sample, not just the last.
    for (int i = 0; i <= 300; ++i) tripped |= s.Feed(i / 30.0 * c.gameRate, i / 30.0);
    EXPECT_EQ(tripped, c.trips) << c.what;
  }
}

}  // namespace
}  // namespace lt::test

namespace lt::test {
namespace {

// Three routes must give scripts the same manager: the `Premier` instance, the `Premier` class and
// `TimerManager` itself. The list is cleared first because its size is checked later.
TEST_F(PremierTest, ScriptsReachTheTimerListThroughPremier) {
  TimerManager::GetTimerManager().Clear();
  // Counted mode, 2 firings of 1 s at 0.6 s frames: the 2nd and 4th updates fire, then none.
  Run(R"(
    local m = Premier.Instance:GetTimerManager()
    same = (m == TimerManager.GetTimerManager()) and (m == Premier.GetTimerManager())
    fired = {}
    t = m:Add()
    t.times_ = 2
    t:SetDuration(1.0)
    id = t.eOnTimer:Add(function() fired[#fired + 1] = Time.frameCount end)
    for i = 1, 6 do m:Update(0.6); fired[#fired + 1] = '.' end
    left = t.times_
    delayed = false
    t2 = m:Add()
    t2:SetDelay(0.005, function() delayed = true end)
    m:Remove(t)
    valid = t.is_valid_
    m:Update(0.6)
  )");
  EXPECT_TRUE(Eval<bool>("same"));
  // Each update appends a dot, and a firing puts the frame number in front of it, so six updates
  // and two firings make eight entries. `gsub` turns the numbers into F because the actual frame
  // count varies between runs.
  EXPECT_EQ(Eval<std::string>("table.concat(fired, ' ', 1, 8):gsub('%d+', 'F')"), ". F . . F . . .");
  EXPECT_EQ(Eval<int>("left"), 0);
  EXPECT_TRUE(Eval<bool>("delayed")) << "a delay below 0.01 ends at once";
  EXPECT_FALSE(Eval<bool>("valid"));
  // The removed timer left the list at the next update; a script still holding it holds a
  // live, inert timer.
  ASSERT_EQ(TimerManager::GetTimerManager().Timers().size(), 1u);
  EXPECT_EQ(Eval<int>("t.times_"), 0);
  // The id returned by `Add` is what detaches the handler, and it still works after the timer has
  // left the list.
  Run("t.eOnTimer:Remove(id); has = t.eOnTimer.hasHandlers");
  EXPECT_FALSE(Eval<bool>("has"));
  TimerManager::GetTimerManager().Clear();
}

// Scripts see the native caches as nested tables, with lists counted from 1, so `DamageFrame[2]`
// is the second value added. The sample numbers are exact in binary, so widening from float to
// double does not disturb the comparisons.
TEST_F(PremierTest, ScriptsReadTheAnimationCaches) {
  Premier& p = Premier::Instance();
  data::CreatureMotionConfigItem row;
  row.set_id(7);
  row.set_modelname("Hero");
  row.set_animationname("attack1");
  row.add_damageframe(0.25f);
  row.add_damageframe(0.5f);
  p.animation_events_ex["hero"] = {row};
  p.aniLengthCache["hero_ctrl"]["attack1"] = 1.5f;
  Run(R"(
    local rows = Premier.Instance.animation_events_ex.hero
    n, id, anim, frames, f2, absent = #rows, rows[1].ID, rows[1].AnimationName, #rows[1].DamageFrame,
        rows[1].DamageFrame[2], rows[1].AniTime
    len = Premier.Instance.aniLengthCache.hero_ctrl.attack1
  )");
  EXPECT_EQ(Eval<int>("n"), 1);
  EXPECT_EQ(Eval<int>("id"), 7);
  EXPECT_EQ(Eval<std::string>("anim"), "attack1");
  EXPECT_EQ(Eval<int>("frames"), 2);
  EXPECT_DOUBLE_EQ(Eval<double>("f2"), 0.5);
  EXPECT_DOUBLE_EQ(Eval<double>("absent"), 0.0) << "an absent optional field reads as its default";
  EXPECT_DOUBLE_EQ(Eval<double>("len"), 1.5);
  p.animation_events_ex.clear();
  p.aniLengthCache.clear();
}

// The length argument decides how much of the string is queued: 4 of "abcdef" gives "abcd". A
// zero-length packet still counts and pops as an empty string, whereas an empty queue pops nil. A
// length beyond the string raises a script error. The reconnect status is put back to `None`
// because the network object is shared.
TEST_F(PremierTest, ScriptsUseTheQueueAndTheConnectionsNames) {
  Run(R"(
    local net = Premier.Instance:GetNetwork()
    net:PushPacket("abcdef", 4)
    net:PushPacket("", 0)
    queued = net:GetRecvMsgLength()
    first, second, third = net:PopPacket(), net:PopPacket(), net:PopPacket()
    tooLong = pcall(function() net:PushPacket("ab", 3) end)
    rs = Network.ReconnectStatus
    names = {rs.None, rs.Check, rs.StartConnect, rs.Reconnect, rs.WaitConnect, rs.SendReconnect}
    net:StartCheckReconnect()
    status = net.m_nReconnectStatus
    net.m_nReconnectStatus = rs.None
    Network.LogFormat("{0} of {1:F2}", "part", 2.5)
  )");
  EXPECT_EQ(Eval<int>("queued"), 2);
  EXPECT_EQ(Eval<std::string>("first"), "abcd");
  EXPECT_EQ(Eval<std::string>("second"), "");
  EXPECT_TRUE(Eval<bool>("third == nil"));
  EXPECT_FALSE(Eval<bool>("tooLong"));
  EXPECT_EQ(Eval<std::string>("table.concat(names, ',')"), "0,1,2,3,4,5");
  EXPECT_EQ(Eval<int>("status"), Eval<int>("rs.Check"));
  EXPECT_TRUE(Logged("part of 2.50", LogType::Log));
}

// Covers the calls scripts make on `Premier` and its network, ending with a packet to the handler
// the script registered. The compressed text is 17 bytes long, which is the 0x11 in the length
// prefix: the size before compression.
TEST_F(PremierTest, ScriptsReachPremierAndTheConnection) {
  Run(R"(
    local p = Premier.Instance
    p:RegisterLuaModule(21, "OnA")
    p:SetServerTime(57599)
    sameDay = p:IsSameDay(57599, 57600)
    apart = p:CalcApartDay(57599, 57600)
    date = p:GetDateTime(57600)
    local net = p:GetNetwork()
    net.IP = "127.0.0.1"
    net.PORT = 1
    ip, port = net.IP, net.PORT
    state = net:GetNetWorkResult()
    connected = net:IsConnected()
    gz = net:compress("hello hello hello")
    success = NetResult.Success_ConnectedServer
  )");
  EXPECT_FALSE(Eval<bool>("sameDay"));
  EXPECT_EQ(Eval<int>("apart"), 1);
  EXPECT_EQ(Eval<int>("date.day"), 2);
  EXPECT_EQ(Eval<int>("date.hour"), 0);
  EXPECT_EQ(Eval<std::string>("ip"), "127.0.0.1");
  EXPECT_EQ(Eval<int>("port"), 1);
  // The network result and `IsConnected()` are independent: the fixture sets the first, while the
  // second needs a real connection object.
  EXPECT_EQ(Eval<int>("state"), Eval<int>("success")) << "set by the fixture";
  EXPECT_FALSE(Eval<bool>("connected")) << "no connection object";
  // 4-byte little-endian length, then a gzip stream.
  EXPECT_EQ(Eval<std::string>("gz:sub(1, 6)"), std::string("\x11\0\0\0\x1f\x8b", 6));
  Queue(Packet(21, 1, "from script registration"));
  Premier::Instance().ProcessNetMessage();
  EXPECT_EQ(Got(), "1:from script registration");
  // Resets the address and port so that this test's values do not stay on the shared network
  // object.
  Premier::Instance().GetNetwork().IP.clear();
  Premier::Instance().GetNetwork().PORT = 0;
}

}  // namespace
}  // namespace lt::test
