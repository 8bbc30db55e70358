// The dev server's shared state under concurrent peers: several HTTP clients at once, each on
// its own connection and so on its own worker thread of the server (fault counts, the collector
// log, rules replaced and described through the control endpoint, delays that hold some
// workers while the others serve), and several game sessions at once (logins and news of each
// other, broadcasts, fault counts across session threads, the control endpoint acting on
// sessions from HTTP workers). The server is the built lanthorn-devserver as a child process;
// under ThreadSanitizer it is instrumented too and a report makes it exit non-zero, which every
// test checks (with the server's standard error as the message).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/net/ai_ids.h"
#include "host/net/ai_messages.h"
#include "host/net/proto/ai.pb.h"
#include "tests/tools/devserver_child.h"

namespace lt {
namespace {

using namespace devtest;

class DevServerThreadTest : public DevServerTest {};
class GamePortThreadTest : public GamePortTest {};

// Runs `body(i)` on `n` threads that start together and joins them.
template <class F>
void OnThreads(int n, F body) {
  std::latch go(n);
  std::vector<std::thread> ts;
  for (int i = 0; i < n; ++i)
    ts.emplace_back([&, i] {
      go.arrive_and_wait();
      body(i);
    });
  for (auto& t : ts) t.join();
}

TEST_F(DevServerThreadTest, ConcurrentRequestsTakeEachFaultExactlyItsCount) {
  const std::string small = Pattern(3000);
  WriteAll(P("root/sub/small.bin"), small);
  std::string flipped = small;
  flipped[0] = char(~uint8_t(flipped[0]));
  DevServer s;
  StartHttp(s, R"({"http": [{"path": "/version.xml", "status": 500, "times": 7},
                            {"path": "/sub/small.bin", "flip": [0], "times": 5}]})");
  constexpr int kThreads = 8, kRounds = 10;
  std::atomic<int> faulted{0}, flips{0}, wrong{0}, failed{0};
  std::atomic<bool> running{true};
  // Counts read while they are being taken only ever go down, and never below zero.
  std::atomic<int> went_up{0};
  std::thread watcher([&] {
    auto c = s.Http();
    int64_t last[2] = {7, 5};
    while (running) {
      auto r = c.Get("/control/faults");
      if (!r) {
        ++failed;
        return;
      }
      const json rules = json::parse(r->body)["http"];
      for (int k = 0; k < 2; ++k) {
        const int64_t t = rules[k]["times"];
        if (t > last[k] || t < 0) ++went_up;
        last[k] = t;
      }
    }
  });
  OnThreads(kThreads, [&](int t) {
    auto c = s.Http();
    for (int i = 0; i < kRounds; ++i) {
      auto v = c.Get("/version.xml?t=" + std::to_string(i));
      auto b = c.Get("/sub/small.bin");
      auto p = c.Post("/collector/StepRecord", "uuid=t" + std::to_string(t) + "&step=" + std::to_string(i),
                      "application/x-www-form-urlencoded");
      if (!v || !b || !p) {
        ++failed;
        return;
      }
      if (v->status == 500)
        ++faulted;
      else if (v->status != 200 || v->body != "<version/>\n")
        ++wrong;
      if (b->body == flipped)
        ++flips;
      else if (b->body != small)
        ++wrong;
      if (p->status != 200) ++wrong;
    }
  });
  running = false;
  watcher.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(faulted, 7);
  EXPECT_EQ(flips, 5);
  EXPECT_EQ(went_up, 0);

  // One whole line per collector request, none lost, none torn.
  std::set<std::pair<std::string, std::string>> seen;
  const auto lines = JsonLines(P("collector.log"));
  for (const json& l : lines) seen.emplace(l["form"]["uuid"], l["form"]["step"]);
  EXPECT_EQ(lines.size(), size_t(kThreads * kRounds));
  EXPECT_EQ(seen.size(), size_t(kThreads * kRounds));
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(DevServerThreadTest, DelayedRequestsHoldOnlyTheirOwnWorkers) {
  DevServer s;
  StartHttp(s, R"({"http": [{"path": "/version.xml", "delay_ms": 600000, "times": 3}]})");
  std::atomic<int> answered_ok{0};
  std::vector<std::thread> delayed;
  for (int i = 0; i < 3; ++i)
    delayed.emplace_back([&] {
      httplib::Client c("127.0.0.1", s.http_port);
      c.set_read_timeout(120, 0);
      auto r = c.Get("/version.xml");
      if (r && r->status == 200) ++answered_ok;
    });
  // All three have taken the rule and are waiting in their handlers.
  auto control = s.Http();
  EXPECT_TRUE(WaitFor([&] {
    auto r = control.Get("/control/faults");
    return r && json::parse(r->body)["http"][0]["times"] == 0;
  }));
  std::atomic<int> served{0};
  OnThreads(6, [&](int t) {
    auto c = s.Http();
    auto v = c.Get("/version.xml");
    auto p = c.Get("/collector/reportex?uuid=d" + std::to_string(t));
    if (v && v->status == 200 && v->body == "<version/>\n" && p && p->status == 200) ++served;
  });
  EXPECT_EQ(served, 6);
  // The stop cuts the three delays short rather than waiting them out.
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
  for (auto& t : delayed) t.join();
  EXPECT_EQ(answered_ok, 0);
  EXPECT_EQ(JsonLines(P("collector.log")).size(), 6u);
}

TEST_F(DevServerThreadTest, DelayFaultHoldsTheAnswerAndStopDoesNotWaitForIt) {
  DevServer s;
  StartHttp(s, R"({"http": [{"path": "/version.xml", "delay_ms": 60000, "times": 1}]})");
  httplib::Client c("127.0.0.1", s.http_port);
  c.set_read_timeout(1, 0);
  auto r = c.Get("/version.xml");
  EXPECT_FALSE(r) << "answered within the delay";
  auto again = s.Http().Get("/version.xml");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "<version/>\n");
  // The delayed handler is still waiting; the stop must end it rather than wait out a minute.
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(DevServerThreadTest, RulesReplacedWhileRequestsTakeThem) {
  DevServer s;
  StartHttp(s);
  constexpr int kReplacements = 20;
  std::atomic<int> refused{0}, normal{0}, other{0};
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    auto c = s.Http();
    for (int i = 0; i < kReplacements; ++i) {
      auto r = c.Post("/control/faults", R"({"http": [{"path": "/version.xml", "status": 503, "times": 1}]})",
                      "application/json");
      if (!r || r->status != 200) ++other;
    }
    writing = false;
  });
  OnThreads(4, [&](int) {
    auto c = s.Http();
    for (int i = 0; i < 200 && (writing || i < 25); ++i) {
      auto r = c.Get("/version.xml");
      if (r && r->status == 503)
        ++refused;
      else if (r && r->status == 200 && r->body == "<version/>\n")
        ++normal;
      else
        ++other;
    }
  });
  writer.join();
  EXPECT_EQ(other, 0);
  // Each replacement arms one refusal; none is taken twice.
  EXPECT_LE(refused, kReplacements);
  EXPECT_GT(normal, 0);
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(GamePortThreadTest, SessionsLoggingInAtOnceHearOfEachOtherOnce) {
  DevServer s;
  StartGame(s, R"({"game": [{"when": "message", "module": 24, "op": "split", "at": 3, "pause_ms": 1, "times": 4}]})");
  constexpr int kClients = 6, kRuns = 5;
  std::vector<uint64_t> uids(kClients);
  std::vector<std::vector<Packet>> heard(kClients);
  std::atomic<int> broken{0};
  std::latch synced(kClients);
  std::atomic<bool> playing{true};
  // The control endpoint acts on the sessions from HTTP workers while they talk.
  std::thread control([&] {
    auto c = s.Http();
    while (playing) {
      if (!c.Get("/control/game")) ++broken;
      auto r = c.Post("/control/game", R"({"op": "send", "payload": "news"})", "application/json");
      if (!r || r->status != 200) ++broken;
    }
  });
  OnThreads(kClients, [&](int i) {
    Client c(s.game_port);
    uids[size_t(i)] = c.Login("p" + std::to_string(i));
    for (int k = 0; k < kRuns; ++k)
      if (!c.Send(MSG_MODULEID_AI, MSG_AI_RUN, ai::EncodeRun(float(i), 0, float(k + 1)))) ++broken;
    // Once every session's own echo came back, every login's news has been written; the echo
    // after the latch then comes behind all of it.
    if (!c.Sync("a")) ++broken;
    synced.arrive_and_wait();
    if (!c.Sync("b")) ++broken;
    heard[size_t(i)] = c.skipped;
  });
  playing = false;
  control.join();
  EXPECT_EQ(broken, 0);

  const std::set<uint64_t> distinct(uids.begin(), uids.end());
  EXPECT_EQ(distinct.size(), size_t(kClients));
  EXPECT_EQ(*distinct.begin(), 10001u);
  for (int i = 0; i < kClients; ++i) {
    std::map<uint64_t, int> enters;
    for (const Packet& p : heard[size_t(i)])
      if (p.module == 4 && p.action == 3) ++enters[std::stoull(p.payload.substr(0, p.payload.find(' ')))];
    EXPECT_EQ(enters.size(), size_t(kClients - 1)) << "client " << i;
    for (const auto& [uid, n] : enters) {
      EXPECT_EQ(n, 1) << "client " << i << " heard " << uid << " enter " << n << " times";
      EXPECT_NE(uid, uids[size_t(i)]);
    }
  }
  // Every frame counted and logged once; the fault applied exactly its count across sessions.
  const auto log = JsonLines(P("game.log"));
  EXPECT_EQ(log.size(), size_t(kClients * (1 + kRuns + 2)));
  int applied = 0;
  for (const json& l : log) applied += l.value("fault", "") == "applied";
  EXPECT_EQ(applied, 4);
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(GamePortThreadTest, ALoginAnsweredSlowlyIsAnnouncedOnce) {
  // Alice's login answer is written in two parts with a pause between, which holds her
  // session's thread after her login took effect and before the others heard of it; bob logs
  // in inside that pause.
  DevServer s;
  StartGame(s, R"({"game": [{"when": "login", "op": "split", "at": 1, "pause_ms": 500, "times": 1}]})");
  Client a(s.game_port), b(s.game_port);
  ASSERT_TRUE(a.Send(4, 1, "alice"));
  // Her frame is logged just before the login takes effect (the control endpoint cannot tell:
  // it waits for the session's send lock, which the pause holds).
  ASSERT_TRUE(WaitFor([&] { return fs::exists(P("game.log")) && !JsonLines(P("game.log")).empty(); }));
  const uint64_t ub = b.Login("bob");
  std::optional<Packet> answer;
  for (answer = a.Next(); answer && !(answer->module == 4 && answer->action == 1); answer = a.Next())
    a.skipped.push_back(*answer);
  ASSERT_TRUE(answer);
  const uint64_t ua = std::stoull(answer->payload);
  auto enters = [](const std::vector<Packet>& ps, uint64_t uid) {
    int n = 0;
    for (const Packet& p : ps) n += p.module == 4 && p.action == 3 && std::stoull(p.payload) == uid;
    return n;
  };
  // The news of the other login is sent by the other session's thread, so it is not ordered
  // with a session's own echo: sync until each has heard of the other, then once more so
  // that a second announcement close behind the first would be seen too.
  for (int i = 0; i < 200 && (enters(a.skipped, ub) == 0 || enters(b.skipped, ua) == 0); ++i) {
    ASSERT_TRUE(a.Sync("a" + std::to_string(i)));
    ASSERT_TRUE(b.Sync("b" + std::to_string(i)));
  }
  ASSERT_TRUE(a.Sync("a-last"));
  ASSERT_TRUE(b.Sync("b-last"));
  EXPECT_EQ(enters(b.skipped, ua), 1);
  EXPECT_EQ(enters(a.skipped, ub), 1);
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(GamePortThreadTest, AiMessagesAreDecodedAndBroadcastToTheOtherSessions) {
  DevServer s;
  StartGame(s);
  Client a(s.game_port), b(s.game_port);
  const uint64_t ua = a.Login("alice");
  const uint64_t ub = b.Login("bob");
  // Each hears of the other once both are in.
  auto enter = b.Next();
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->action, 3);
  EXPECT_EQ(enter->payload, std::to_string(ua) + " alice");
  enter = a.Next();
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->payload, std::to_string(ub) + " bob");

  ASSERT_TRUE(a.Send(MSG_MODULEID_AI, MSG_AI_RUN, ai::EncodeRun(1.5f, 0, -3.25f)));
  ASSERT_TRUE(a.Send(MSG_MODULEID_AI, MSG_AI_ATTACK, ai::EncodeAttack(301, ub, 90.0f)));
  auto run = b.Next();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->module, MSG_MODULEID_AI);
  EXPECT_EQ(run->action, MSG_AI_RUN);
  ai::SC_AI_RUN sc;
  ASSERT_TRUE(sc.ParseFromString(run->payload));
  EXPECT_EQ(sc.entityuid(), ua);
  EXPECT_FLOAT_EQ(sc.destx(), 1.5f);
  EXPECT_FALSE(sc.has_desty()) << "a zero is never written";
  EXPECT_FLOAT_EQ(sc.destz(), -3.25f);
  auto atk = b.Next();
  ASSERT_TRUE(atk);
  EXPECT_EQ(atk->action, MSG_AI_ATTACK);
  ai::SC_AI_ATTACK sa;
  ASSERT_TRUE(sa.ParseFromString(atk->payload));
  EXPECT_EQ(sa.entityuid(), ua);
  EXPECT_EQ(sa.id(), 301);
  EXPECT_EQ(sa.target(), ub);
  EXPECT_FLOAT_EQ(sa.srcx(), 1.5f) << "the attack starts where the run ended";
  EXPECT_FLOAT_EQ(sa.orientation(), 90.0f);

  // The sender hears nothing of its own messages.
  ASSERT_TRUE(a.Sync("a"));
  EXPECT_TRUE(a.skipped.empty());
  // A payload that is not the message: no broadcast, the session lives on.
  ASSERT_TRUE(a.Send(MSG_MODULEID_AI, MSG_AI_RUN, "\xff\xff\xff"));
  ASSERT_TRUE(a.Sync("a2"));
  ASSERT_TRUE(b.Sync("b"));
  EXPECT_TRUE(b.skipped.empty());

  // The server's entity moved; the log shows the decoded client message.
  auto sessions = json::parse(s.Http().Get("/control/game")->body)["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0]["name"], "alice");
  EXPECT_FLOAT_EQ(sessions[0]["z"].get<float>(), -3.25f);
  bool logged = false;
  for (const json& l : JsonLines(P("game.log")))
    if (l.value("msg", "") == "CS_AI_RUN") logged = l["fields"]["DestX"] == 1.5;
  EXPECT_TRUE(logged);

  // When a session ends the others hear it leave.
  a.net().Close();
  auto leave = b.Next();
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->action, 4);
  EXPECT_EQ(leave->payload, std::to_string(ua));
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(GamePortThreadTest, DropControlEndsTheClientsConnection) {
  DevServer s;
  StartGame(s);
  Client a(s.game_port), b(s.game_port);
  a.Login("alice");
  b.Login("bob");
  auto r = s.Control({{"op", "drop"}, {"name", "alice"}});
  ASSERT_EQ(r["sessions"].size(), 1u) << r;
  EXPECT_TRUE(WaitFor([&] { return !a.net().IsConnected(); }));
  EXPECT_TRUE(b.net().IsConnected());
  ASSERT_TRUE(b.Sync("still here"));
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

TEST_F(GamePortThreadTest, SilentSessionHearsNothingUntilToldOtherwise) {
  DevServer s;
  StartGame(s);
  Client a(s.game_port), b(s.game_port);
  a.Login("alice");
  b.Login("bob");
  ASSERT_TRUE(a.Next());  // bob entered
  s.Control({{"op", "silent"}, {"name", "alice"}});
  ASSERT_TRUE(b.Send(MSG_MODULEID_AI, MSG_AI_TURNFACE, ai::EncodeTurnFace(45.0f)));
  ASSERT_TRUE(b.Sync("b"));  // the server has handled bob's message by now
  EXPECT_TRUE(a.net().IsConnected());
  s.Control({{"op", "silent"}, {"name", "alice"}, {"on", false}});
  ASSERT_TRUE(a.Sync("back"));
  EXPECT_TRUE(a.skipped.empty()) << "frames meant for a silent session are dropped, not held back";
  EXPECT_EQ(s.Stop(), 0) << ReadAll(P("stderr"));
}

}  // namespace
}  // namespace lt
