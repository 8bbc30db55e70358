// The built lanthorn-devserver as the tests see it: a child process on free ports with its
// ready lines read from a pipe, small file helpers, a raw HTTP GET that no client library
// normalises, and a game client on the host's own Network class. Shared by the plain and the
// threaded dev server tests; every helper bounds its waits, none asserts a timing.
#pragma once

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

#include "engine/core/settings.h"
#include "host/net/ai_ids.h"
#include "host/net/network.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt::devtest {

namespace fs = std::filesystem;
using nlohmann::json;

using lt::test::ReadAll;
using lt::test::WriteAll;

inline std::vector<json> JsonLines(const fs::path& p) {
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
inline RawReply RawGet(int port, const std::string& target) {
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

// The scramble constant the game port tests run with (not the default, so a mismatch shows).
inline constexpr int kScramble = 0x77;

struct Packet {
  int module = 0, action = 0;
  std::string payload;
};

// A client on the host's Network class, with a packet reader for the test. The host connects
// and sends from its frame thread only (the frame serial counter is process-wide and has no
// lock), so clients on several test threads take turns through one lock.
class Client {
 public:
  explicit Client(int port) {
    std::lock_guard lock(FrameThread());
    net_.SetIP("127.0.0.1");
    net_.SetPort(port);
    net_.Connect();
  }
  bool Send(int module, int action, const std::string& payload) {
    std::lock_guard lock(FrameThread());
    return net_.SendFromLua(ENDPOINT_GAMECLIENT, ENDPOINT_GAMESERVER, module, action, payload);
  }
  std::optional<Packet> Next(int ms = 10000) {
    std::optional<std::vector<uint8_t>> got;
    WaitFor([&] { return (got = net_.PopPacket()).has_value(); }, ms);
    if (!got || got->size() < 7) return std::nullopt;
    const auto& b = *got;
    return Packet{b[3] | (b[4] << 8), b[5] | (b[6] << 8), std::string(b.begin() + 7, b.end())};
  }
  // Logs in and returns the entity id from the answer. Frames that arrive before the answer
  // (other sessions' news, when several log in at once) are kept in `skipped`.
  uint64_t Login(const std::string& name) {
    EXPECT_TRUE(Send(4, 1, name));
    auto p = Next();
    for (; p && !(p->module == 4 && p->action == 1); p = Next()) skipped.push_back(*p);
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
  static std::mutex& FrameThread() {
    static std::mutex mu;
    return mu;
  }
  Network net_;
};

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_devserver");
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
    std::vector<std::string> args = {"--game-port", "0",          "--set", "scramble=" + std::to_string(kScramble),
                                     "--game-log",  P("game.log")};
    if (!faults.empty()) {
      WriteAll(P("faults.json"), faults);
      args.insert(args.end(), {"--faults", P("faults.json")});
    }
    ASSERT_TRUE(s.Start(args, P("stderr"), true)) << ReadAll(P("stderr"));
  }
};

}  // namespace lt::devtest
