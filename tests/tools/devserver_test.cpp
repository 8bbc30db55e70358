// The built lanthorn-devserver, run as a child process on free ports, one peer at a time: files
// and refused path escapes over real HTTP, the collector log, the HTTP fault kinds, and the game
// port driven by the host's own Network class (login, echo, the connection controls as the
// client sees them). Every run ends with SIGTERM and must exit with 0. What needs several peers
// at once lives in devserver_thread_test.cpp.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "host/net/ai_ids.h"
#include "host/net/ai_messages.h"
#include "host/net/network.h"
#include "host/net/proto/ai.pb.h"
#include "tests/tools/devserver_child.h"

namespace lt {
namespace {

using namespace devtest;

TEST_F(DevServerTest, ServesFilesIgnoringTheQueryAndStopsWithZero) {
  DevServer s;
  StartHttp(s);
  auto c = s.Http();
  auto r = c.Get("/version.xml?t=638412345678901234");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "<version/>\n");
  r = c.Get("/sub/data.bin?t=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, Pattern(200000));
  r = c.Get("/sub/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "<p>index</p>");
  r = c.Get("/missing.xml");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(s.Stop(SIGTERM), 0);
}

TEST_F(DevServerTest, StopsWithZeroOnSigint) {
  DevServer s;
  StartHttp(s);
  EXPECT_EQ(s.Stop(SIGINT), 0);
}

TEST_F(DevServerTest, RequestsNeverLeaveTheRoot) {
  DevServer s;
  StartHttp(s);
  const struct {
    const char* target;
    int status;
  } cases[] = {
      {"/../outside/secret.txt", 403},
      {"/sub/../../outside/secret.txt", 403},
      {"/%2e%2e/outside/secret.txt", 403},
      {"/%2E%2E%2Foutside%2Fsecret.txt", 403},
      {"/sub/%2e%2e/%2e%2e/outside/secret.txt", 403},
      {"/out/secret.txt", 403},      // a directory symlink that points outside
      {"/secret_link.txt", 403},     // a file symlink that points outside
      {"/version.xml%00.png", 403},  // a NUL never reaches the file system
      {"//etc/passwd", 404},         // an absolute path is still under the root
      {"/%2Fetc%2Fpasswd", 404},
      {"/%252e%252e/outside/secret.txt", 404},  // decoded once: a literal "%2e%2e" name
  };
  for (const auto& c : cases) {
    RawReply r = RawGet(s.http_port, c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body.find("TOP-SECRET"), std::string::npos) << c.target;
  }
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DevServerTest, CollectorKeepsEachRequestAsOneJsonLine) {
  DevServer s;
  StartHttp(s);
  auto c = s.Http();
  c.set_url_encode(false);  // the query goes out exactly as written, '+' included
  auto r = c.Get("/collector/StepRecord?uuid=0123abcd&step=3&desc=hot%20update+ok%20%E4%B8%AD%E6%96%87&channelID=7");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  r = c.Post("/collector/reportex", "uuid=u1&type=Exception&msg=a%26b%3Dc&trace=", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  r = c.Get("/collector/reportex?uuid=u2&type=Error&msg=x&trace=y&extra=1&extra=2");
  ASSERT_TRUE(r);

  const auto lines = JsonLines(P("collector.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["path"], "/collector/StepRecord");
  EXPECT_EQ(lines[0]["method"], "GET");
  EXPECT_EQ(lines[0]["query"],
            (json{{"uuid", "0123abcd"}, {"step", "3"}, {"desc", "hot update ok 中文"}, {"channelID", "7"}}));
  EXPECT_TRUE(lines[0].contains("time"));
  EXPECT_EQ(lines[1]["method"], "POST");
  EXPECT_EQ(lines[1]["path"], "/collector/reportex");
  EXPECT_EQ(lines[1]["form"], (json{{"uuid", "u1"}, {"type", "Exception"}, {"msg", "a&b=c"}, {"trace", ""}}));
  EXPECT_EQ(lines[1]["query"], json::object());
  EXPECT_EQ(lines[2]["query"]["extra"], (json{"1", "2"}));
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DevServerTest, StatusFaultAppliesItsCountThenServesNormally) {
  DevServer s;
  StartHttp(s, R"({"http": [{"path": "/v*/version.xml", "status": 500},
                            {"path": "*.xml", "status": 404, "times": 2}]})");
  auto c = s.Http();
  for (int i = 0; i < 2; ++i) {
    auto r = c.Get("/version.xml?t=1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << i;
  }
  auto r = c.Get("/version.xml?t=2");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "<version/>\n");
  r = c.Get("/sub/data.bin");  // matches neither pattern
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DevServerTest, WrongBytesFaults) {
  const std::string data = Pattern(200000);
  struct Case {
    const char* rule;
    std::string expect;
  };
  std::string flipped = data;
  for (size_t off : {size_t(0), size_t(65535), size_t(65536), size_t(199999)})
    flipped[off] = char(~uint8_t(flipped[off]));
  const Case cases[] = {
      {R"({"path": "/sub/data.bin", "flip": [199999, 0, 65535, 65536, 500000], "times": 1})", flipped},
      {R"({"path": "/sub/*", "replace": "not the file", "times": 1})", "not the file"},
  };
  for (const Case& k : cases) {
    DevServer s;
    StartHttp(s, std::string(R"({"http": [)") + k.rule + "]}");
    auto c = s.Http();
    auto r = c.Get("/sub/data.bin?t=5");
    ASSERT_TRUE(r) << k.rule;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.size(), k.expect.size()) << k.rule;
    EXPECT_TRUE(r->body == k.expect) << k.rule;
    r = c.Get("/sub/data.bin?t=6");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->body == data) << "after its count: " << k.rule;
    EXPECT_EQ(s.Stop(), 0);
  }
}

TEST_F(DevServerTest, ResetFaultCutsTheBodyShort) {
  DevServer s;
  StartHttp(s, R"({"http": [{"path": "/sub/data.bin", "reset_after": 1000, "times": 1}]})");
  std::string got;
  auto c = s.Http();
  auto r = c.Get("/sub/data.bin", [&](const char* d, size_t n) {
    got.append(d, n);
    return true;
  });
  EXPECT_FALSE(r && r->status == 200 && got.size() == 200000) << "the body arrived whole";
  EXPECT_LE(got.size(), 1000u);
  EXPECT_EQ(got, Pattern(200000).substr(0, got.size()));
  auto again = s.Http().Get("/sub/data.bin");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body.size(), 200000u);
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DevServerTest, FaultsReplacedThroughTheControlEndpoint) {
  DevServer s;
  StartHttp(s);
  auto c = s.Http();
  auto r = c.Post("/control/faults", R"({"http": [{"path": "/version.xml", "status": 503, "times": 1}]})",
                  "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(c.Get("/version.xml")->status, 503);
  EXPECT_EQ(c.Get("/version.xml")->status, 200);
  r = c.Get("/control/faults");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["http"][0]["times"], 0);
  r = c.Post("/control/faults", R"({"http": [{"path": "/x", "stauts": 404}]})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("stauts"), std::string::npos);
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(DevServerTest, BadFaultsFileFailsTheStartNamingFileAndField) {
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"{not json", "not JSON"},
      {R"({"http": [{"path": "*", "status": 99}]})", "\"status\""},
      {R"({"game": [{"when": "login", "op": "explode"}]})", "explode"},
      {R"({"game": [{"when": "login", "op": "oversized", "length": 100}]})", "\"length\""},
  };
  for (const auto& k : cases) {
    WriteAll(P("bad.json"), k.text);
    DevServer s;
    EXPECT_FALSE(s.Start({"--faults", P("bad.json"), "--game-port", "0"}, P("stderr"), true)) << k.text;
    EXPECT_EQ(s.Wait(), 1) << k.text;
    const std::string err = ReadAll(P("stderr"));
    EXPECT_NE(err.find("lanthorn-devserver: error: " + P("bad.json").string()), std::string::npos) << err;
    EXPECT_NE(err.find(k.names), std::string::npos) << err;
  }
}

TEST_F(DevServerTest, ABusyPortFailsTheStartAndLeavesTheHolderAlone) {
  // Held by a running dev server, and by a plain listener that allows port sharing (as a
  // server library's defaults do): either way the second start must fail, not share the port.
  DevServer first;
  StartHttp(first);
  const int shared_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(shared_fd, 0);
  int one = 1;
  ::setsockopt(shared_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(shared_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(shared_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(shared_fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(shared_fd, reinterpret_cast<sockaddr*>(&a), &len);
  const int shared_port = ntohs(a.sin_port);

  const struct {
    const char* holder;
    std::string option;
    int port;
    bool game;
  } cases[] = {
      {"dev server, http", "--http-port", first.http_port, false},
      {"sharing listener, http", "--http-port", shared_port, false},
      {"sharing listener, game", "--game-port", shared_port, true},
  };
  for (const auto& k : cases) {
    DevServer second;
    EXPECT_FALSE(second.Start({"--root", P("root"), k.option, std::to_string(k.port)}, P("stderr2"), k.game))
        << k.holder;
    EXPECT_EQ(second.Wait(), 1) << k.holder;
    const std::string err = ReadAll(P("stderr2"));
    EXPECT_NE(err.find("lanthorn-devserver: error: "), std::string::npos) << k.holder << ": " << err;
    EXPECT_NE(err.find(std::to_string(k.port)), std::string::npos) << k.holder << ": " << err;
  }
  // The first server still answers every request itself.
  auto c = first.Http();
  for (int i = 0; i < 20; ++i) {
    auto r = c.Get("/version.xml");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  ::close(shared_fd);
  EXPECT_EQ(first.Stop(), 0);
}

// ---- the game port ----

TEST_F(GamePortTest, LoginRoundTripAndEcho) {
  DevServer s;
  StartGame(s);
  Client a(s.game_port);
  ASSERT_TRUE(a.net().IsConnected());
  const uint64_t uid = a.Login("alice");
  EXPECT_EQ(uid, 10001u);
  ASSERT_TRUE(a.Sync(std::string("echo\0\xff bytes", 12)));
  EXPECT_TRUE(a.skipped.empty());
  // A second login on the same session keeps its entity.
  EXPECT_EQ(a.Login("alice2"), uid);
  // A name the module refuses.
  ASSERT_TRUE(a.Send(4, 1, ""));
  auto p = a.Next();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, "0 bad name");

  // The server undid the scramble: the log shows the frames as the client built them.
  const auto log = JsonLines(P("game.log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0]["module"], 4);
  EXPECT_EQ(log[0]["action"], 1);
  EXPECT_EQ(log[0]["payload"], "alice");
  EXPECT_EQ(log[0]["src"], int(ENDPOINT_GAMECLIENT));
  EXPECT_EQ(log[0]["dst"], int(ENDPOINT_GAMESERVER));
  EXPECT_EQ(log[1]["serial"], (log[0]["serial"].get<int>() + 1) & 0xFF);
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(GamePortTest, OversizedFrameClosesTheClientWithItsErrorLine) {
  // Console lines, written by the receive thread too.
  struct Capture {
    std::mutex mu;
    std::string text;
    ConsoleSink prev;
    Capture() {
      prev = Debug::SetConsoleSink([this](LogType, std::string_view m) {
        std::lock_guard lock(mu);
        text.append(m).append("\n");
      });
    }
    ~Capture() { Debug::SetConsoleSink(prev); }
  } capture;
  DevServer s;
  StartGame(s);
  Client a(s.game_port);
  a.Login("alice");
  auto r = s.Control({{"op", "oversized"}, {"length", 9000}});
  ASSERT_EQ(r["sessions"].size(), 1u) << r;
  EXPECT_TRUE(WaitFor([&] { return a.net().GetNetWorkResult() == NetResult::error_connect; }));
  EXPECT_FALSE(a.net().IsConnected());
  EXPECT_FALSE(a.net().PopPacket());
  a.net().Close();  // the receive thread has ended: no more console lines
  {
    std::lock_guard lock(capture.mu);
    EXPECT_NE(capture.text.find("len=9000"), std::string::npos) << capture.text;
  }
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(GamePortTest, SplitFramesArriveWhole) {
  DevServer s;
  StartGame(s);
  Client a(s.game_port);
  a.Login("alice");
  // A frame of 2 + 7 + 5 bytes, split inside the prefix, at its end, inside the header, inside
  // the payload and before the last byte.
  for (int at : {1, 2, 3, 9, 11, 13}) {
    const std::string text = "sp" + std::to_string(at / 10) + std::to_string(at % 10) + "!";
    auto r = s.Control({{"op", "split"}, {"at", at}, {"pause_ms", 30}, {"payload", text}});
    ASSERT_EQ(r["sessions"].size(), 1u) << r;
    auto p = a.Next();
    ASSERT_TRUE(p) << at;
    EXPECT_EQ(p->module, 4);
    EXPECT_EQ(p->action, 5);
    EXPECT_EQ(p->payload, text) << at;
  }
  ASSERT_TRUE(a.Sync("after"));
  EXPECT_TRUE(a.skipped.empty());
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(GamePortTest, FaultsFileRulesOnTheGamePort) {
  DevServer s;
  StartGame(s, R"({"game": [{"when": "login", "op": "drop", "times": 1},
                            {"when": "login", "op": "split", "at": 4, "pause_ms": 20, "times": 1},
                            {"when": "message", "op": "oversized", "module": 24, "times": 1}]})");
  {
    Client a(s.game_port);
    ASSERT_TRUE(a.Send(4, 1, "alice"));
    EXPECT_TRUE(WaitFor([&] { return !a.net().IsConnected(); })) << "the first login drops the connection";
    EXPECT_FALSE(a.net().PopPacket());
  }
  Client b(s.game_port);
  EXPECT_EQ(b.Login("bob"), 10001u) << "the second login's answer arrives split, and whole";
  ASSERT_TRUE(b.Send(MSG_MODULEID_AI, MSG_AI_TURNFACE, ai::EncodeTurnFace(10.0f)));
  EXPECT_TRUE(WaitFor([&] { return b.net().GetNetWorkResult() == NetResult::error_connect; }));
  b.net().Close();
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(GamePortTest, MismatchedScrambleIsNotUnderstood) {
  DevServer s;
  StartGame(s);
  Settings::Set("scramble", std::to_string(kScramble ^ 0x01));
  Client a(s.game_port);
  ASSERT_TRUE(a.Send(4, 1, "alice"));
  // Undone with the wrong constant, every byte from the serial on comes out XOR-ed with the
  // difference: the server sees module 0x0105, action 0x0100, and answers nothing.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(P("game.log")) && !JsonLines(P("game.log")).empty(); }));
  const json line = JsonLines(P("game.log"))[0];
  EXPECT_EQ(line["module"], 4 ^ 0x0101);
  EXPECT_EQ(line["action"], 1 ^ 0x0101);
  EXPECT_EQ(line["src"], int(ENDPOINT_GAMECLIENT) ^ 1);
  EXPECT_EQ(s.Control({{"op", "drop"}})["sessions"].size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return !a.net().IsConnected(); }));
  EXPECT_FALSE(a.net().PopPacket()) << "the server answered a login it could not have read";
  EXPECT_EQ(s.Stop(), 0);
}

}  // namespace
}  // namespace lt
