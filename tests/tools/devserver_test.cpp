// The built lanthorn-devserver, run as a child process on free ports: files and refused path
// escapes over real HTTP, the collector log, each HTTP fault kind, and the game port driven by
// the host's own Network class (login, broadcasts between two clients, the connection
// controls as the client sees them). Every run ends with SIGTERM and must exit with 0.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "host/net/ai_ids.h"
#include "host/net/ai_messages.h"
#include "host/net/network.h"
#include "host/net/proto/ai.pb.h"

namespace lt {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<json> JsonLines(const fs::path& p) {
  std::vector<json> out;
  std::istringstream in(ReadAll(p));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

// Polls `done` until it holds or a generous deadline passes (a bound against hangs, not a
// timing assertion).
template <class F>
bool WaitFor(F done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// One lanthorn-devserver child with its standard output on a pipe.
class DevServer {
 public:
  ~DevServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Starts the server with `args` and reads its ready lines; false (with `error` set) when it
  // exits or never gets ready.
  bool Start(const std::vector<std::string>& args, const fs::path& stderr_file, bool game) {
    int p[2];
    if (::pipe(p) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(p[1], 1);
      FILE* err = std::fopen(stderr_file.c_str(), "w");
      if (err) ::dup2(fileno(err), 2);
      ::close(p[0]);
      ::close(p[1]);
      std::vector<char*> argv;
      std::string bin = std::string(LANTHORN_BIN_DIR) + "/lanthorn-devserver";
      argv.push_back(bin.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(p[1]);
    out_ = p[0];
    const std::string http = ReadLine();
    if (http.rfind("http://127.0.0.1:", 0) != 0) return false;
    http_port = std::stoi(http.substr(17));
    if (game) {
      const std::string tcp = ReadLine();
      if (tcp.rfind("tcp://127.0.0.1:", 0) != 0) return false;
      game_port = std::stoi(tcp.substr(16));
    }
    return true;
  }

  // Sends `sig` and returns the exit status (-1 when killed by a signal).
  int Stop(int sig = SIGTERM) {
    ::kill(pid_, sig);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs the server to its end (for start-up failures): the exit status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  httplib::Client Http() const {
    httplib::Client c("127.0.0.1", http_port);
    c.set_read_timeout(20, 0);
    return c;
  }

  json Control(const json& cmd) const {
    auto r = Http().Post("/control/game", cmd.dump(), "application/json");
    if (!r) return json{{"transport_error", true}};
    return json::parse(r->body);
  }

  int http_port = 0;
  int game_port = 0;

 private:
  std::string ReadLine() {
    std::string line;
    for (;;) {
      pollfd pfd{out_, POLLIN, 0};
      if (::poll(&pfd, 1, 20000) <= 0) return line;
      char c;
      if (::read(out_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

struct RawReply {
  int status = 0;
  std::string body;
};

// A request written byte for byte, so that no client library normalises the target first.
RawReply RawGet(int port, const std::string& target) {
  RawReply out;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return out;
  }
  const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  (void)!::write(fd, req.data(), req.size());
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, size_t(n));
  ::close(fd);
  if (all.rfind("HTTP/1.1 ", 0) == 0) out.status = std::stoi(all.substr(9, 3));
  const size_t body = all.find("\r\n\r\n");
  if (body != std::string::npos) out.body = all.substr(body + 4);
  return out;
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lt_devserver_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    WriteAll(dir_ / "root/version.xml", "<version/>\n");
    WriteAll(dir_ / "root/sub/data.bin", Pattern(200000));
    WriteAll(dir_ / "root/sub/index.html", "<p>index</p>");
    WriteAll(dir_ / "outside/secret.txt", "TOP-SECRET");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "root/out");
    fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "root/secret_link.txt");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) & 0xFF);
    return s;
  }

  fs::path P(const std::string& rel) const { return dir_ / rel; }

  // A server on the test root; `faults` (when not empty) is written to a faults file.
  void StartHttp(DevServer& s, const std::string& faults = {}) {
    std::vector<std::string> args = {"--root", P("root"), "--http-port", "0", "--collector-log", P("collector.log")};
    if (!faults.empty()) {
      WriteAll(P("faults.json"), faults);
      args.insert(args.end(), {"--faults", P("faults.json")});
    }
    ASSERT_TRUE(s.Start(args, P("stderr"), false)) << ReadAll(P("stderr"));
  }

  fs::path dir_;
};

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
      {"/out/secret.txt", 403},        // a directory symlink that points outside
      {"/secret_link.txt", 403},       // a file symlink that points outside
      {"/version.xml%00.png", 403},    // a NUL never reaches the file system
      {"//etc/passwd", 404},           // an absolute path is still under the root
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
  EXPECT_EQ(lines[0]["query"], (json{{"uuid", "0123abcd"}, {"step", "3"}, {"desc", "hot update ok 中文"},
                                     {"channelID", "7"}}));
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
  for (size_t off : {size_t(0), size_t(65535), size_t(65536), size_t(199999)}) flipped[off] = char(~uint8_t(flipped[off]));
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

TEST_F(DevServerTest, DelayFaultHoldsTheAnswerAndStopDoesNotWaitForIt) {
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

// ---- the game port ----

constexpr int kScramble = 0x77;

struct Packet {
  int module = 0, action = 0;
  std::string payload;
};

// A client on the host's Network class, with a packet reader for the test.
class Client {
 public:
  explicit Client(int port) {
    net_.SetIP("127.0.0.1");
    net_.SetPort(port);
    net_.Connect();
  }
  bool Send(int module, int action, const std::string& payload) {
    return net_.SendFromLua(ENDPOINT_GAMECLIENT, ENDPOINT_GAMESERVER, module, action, payload);
  }
  std::optional<Packet> Next(int ms = 10000) {
    std::optional<std::vector<uint8_t>> got;
    WaitFor([&] { return (got = net_.PopPacket()).has_value(); }, ms);
    if (!got || got->size() < 7) return std::nullopt;
    const auto& b = *got;
    return Packet{b[3] | (b[4] << 8), b[5] | (b[6] << 8), std::string(b.begin() + 7, b.end())};
  }
  // Logs in and returns the entity id from the answer.
  uint64_t Login(const std::string& name) {
    EXPECT_TRUE(Send(4, 1, name));
    auto p = Next();
    EXPECT_TRUE(p);
    if (!p) return 0;
    EXPECT_EQ(p->module, 4);
    EXPECT_EQ(p->action, 1);
    const size_t sp = p->payload.find(' ');
    EXPECT_EQ(p->payload.substr(sp + 1), name);
    return std::stoull(p->payload.substr(0, sp));
  }
  // An echo round trip: everything the server sent before it has been queued by then.
  bool Sync(const std::string& tag) {
    if (!Send(4, 2, tag)) return false;
    for (auto p = Next(); p; p = Next()) {
      if (p->module == 4 && p->action == 2 && p->payload == tag) return true;
      skipped.push_back(*p);
    }
    return false;
  }
  Network& net() { return net_; }
  std::vector<Packet> skipped;

 private:
  Network net_;
};

class GamePortTest : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    Settings::Set("scramble", std::to_string(kScramble));
  }
  void TearDown() override {
    Settings::Clear();
    DevServerTest::TearDown();
  }
  void StartGame(DevServer& s, const std::string& faults = {}) {
    std::vector<std::string> args = {"--game-port", "0", "--set", "scramble=" + std::to_string(kScramble),
                                     "--game-log", P("game.log")};
    if (!faults.empty()) {
      WriteAll(P("faults.json"), faults);
      args.insert(args.end(), {"--faults", P("faults.json")});
    }
    ASSERT_TRUE(s.Start(args, P("stderr"), true)) << ReadAll(P("stderr"));
  }
};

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

TEST_F(GamePortTest, AiMessagesAreDecodedAndBroadcastToTheOtherSessions) {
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
  EXPECT_EQ(s.Stop(), 0);
}

TEST_F(GamePortTest, DropControlEndsTheClientsConnection) {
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

TEST_F(GamePortTest, SilentSessionHearsNothingUntilToldOtherwise) {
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
