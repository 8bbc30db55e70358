// Dispatch throughput: small server messages from a loopback socket through the receive
// thread's splitter, the packet queue and Premier::ProcessNetMessage into a Lua handler,
// against the limit, a raw recv loop that copies the same bytes out of the same kind of
// socket, in the same run. A third run feeds the queue directly (no socket), to show what
// the frame thread's half costs on its own.
//
// Frames are stepped back to back: each ProcessNetMessage call is one frame's receive step.
// The step returns when the queue is empty or its 10 ms budget is spent, so a step never caps
// the total; "msgs/step" shows how many messages one step took on average.
//
// Goal: at least 1 million messages per second into Lua.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bind/lua.h"
#include "host/net/ai_ids.h"
#include "host/script/lua_manager.h"
#include "host/logic/premier.h"
#include "bench/run_benchmarks.h"

namespace lt {
namespace {

constexpr int kMessages = 200'000;  // per iteration
constexpr int kPayload = 8;         // bytes of payload: a small message
constexpr int kBatch = 4096;        // messages per write

// One server frame: length prefix, 7-byte body head (module 24, action 1), payload.
std::vector<uint8_t> Frame(int i) {
  const int body = 7 + kPayload;
  std::vector<uint8_t> f{static_cast<uint8_t>(body), 0, 0, 0, 0, MSG_MODULEID_AI, 0, MSG_AI_RUN, 0};
  for (int k = 0; k < kPayload; ++k) f.push_back(static_cast<uint8_t>(i + k));
  return f;
}

std::vector<uint8_t> Batch() {
  std::vector<uint8_t> b;
  for (int i = 0; i < kBatch; ++i) {
    auto f = Frame(i);
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

const std::vector<uint8_t>& TheBatch() {
  static const std::vector<uint8_t> b = Batch();
  return b;
}
constexpr size_t kFrameBytes = 2 + 7 + kPayload;

// Writes kMessages frames (whole batches, then the rest) to fd.
void WriteMessages(int fd) {
  const auto& b = TheBatch();
  int left = kMessages;
  while (left > 0) {
    const int n = left < kBatch ? left : kBatch;
    const uint8_t* p = b.data();
    size_t bytes = static_cast<size_t>(n) * kFrameBytes;
    while (bytes > 0) {
      ssize_t w = ::send(fd, p, bytes, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      bytes -= static_cast<size_t>(w);
    }
    left -= n;
  }
}

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int Accept() const {
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return c;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The script runtime with a handler for module 24 that counts its messages and touches the
// payload, as a real handler would.
lua_State* SetUpLua() {
  LuaManager& m = LuaManager::Instance();
  if (!m.LuaState_()) m.Create();
  m.LuaState_()->DoString(
      "count = 0; bytes = 0\n"
      "function OnAI(action, data) count = count + 1; bytes = bytes + #data end",
      "=dispatch_bench");
  Premier::Instance().RegisterLuaModule(MSG_MODULEID_AI, "OnAI");
  return m.LuaState_()->L();
}

long long LuaCount(lua_State* L) {
  lua_getglobal(L, "count");
  const auto n = static_cast<long long>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return n;
}

// Socket -> receive thread -> splitter -> queue -> ProcessNetMessage -> Lua.
void BM_Dispatch_SocketToLua(benchmark::State& state) {
  lua_State* L = SetUpLua();
  Listener listener;
  Network& net = Premier::Instance().GetNetwork();
  net.SetIP("127.0.0.1");
  net.SetPort(listener.port());
  int server = -1;
  std::thread accept([&] { server = listener.Accept(); });
  net.Connect();
  accept.join();
  if (!net.IsConnected() || server < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  long long steps = 0, handled = 0;
  for (auto _ : state) {
    const long long target = LuaCount(L) + kMessages;
    std::thread writer(WriteMessages, server);
    long long now = 0;
    do {
      Premier::Instance().ProcessNetMessage();
      ++steps;
      now = LuaCount(L);
    } while (now < target && net.IsConnected());
    writer.join();
    handled += kMessages;
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["msgs/step"] = static_cast<double>(handled) / static_cast<double>(steps);
  net.Close();
  ::close(server);
}

// The limit: the same bytes read from the same kind of socket and copied out, nothing else.
void BM_Dispatch_RawRecv(benchmark::State& state) {
  Listener listener;
  int server = -1;
  std::thread accept([&] { server = listener.Accept(); });
  int client = ConnectTo(listener.port());
  accept.join();
  if (client < 0 || server < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::vector<uint8_t> recv_buff(Network::MAX_RECV_LEN), copy(Network::MAX_RECV_LEN);
  const size_t total = static_cast<size_t>(kMessages) * kFrameBytes;
  for (auto _ : state) {
    std::thread writer(WriteMessages, server);
    size_t got = 0;
    while (got < total) {
      ssize_t r = ::recv(client, recv_buff.data(), recv_buff.size(), 0);
      if (r <= 0) break;
      std::memcpy(copy.data(), recv_buff.data(), static_cast<size_t>(r));
      benchmark::DoNotOptimize(copy.data());
      got += static_cast<size_t>(r);
    }
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  ::close(client);
  ::close(server);
}

// The frame thread's half alone: bodies pushed onto the queue, then drained into Lua.
void BM_Dispatch_QueueToLua(benchmark::State& state) {
  lua_State* L = SetUpLua();
  Network& net = Premier::Instance().GetNetwork();
  net.Close();
  net.SetNetWorkResult(NetResult::Success_ConnectedServer);
  const auto f = Frame(0);
  const uint8_t* body = f.data() + 2;
  const int len = static_cast<int>(f.size()) - 2;
  long long steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kMessages; ++i) net.PushPacket(body, len);
    const long long target = LuaCount(L) + kMessages;
    state.ResumeTiming();
    while (LuaCount(L) < target) {
      Premier::Instance().ProcessNetMessage();
      ++steps;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["msgs/step"] =
      static_cast<double>(state.iterations()) * kMessages / static_cast<double>(steps ? steps : 1);
  net.Close();
  net.SetNetWorkResult(NetResult::Unknown);
}

BENCHMARK(BM_Dispatch_RawRecv)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dispatch_SocketToLua)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dispatch_QueueToLua)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output, then messages per second of each run (best repetition when there are
// repetitions), the ratio of the dispatch into Lua to the raw recv limit, and the goal.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "max") best_[name] = it->second;
      } else if (it->second > single_[name]) {
        single_[name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double raw = Rate("BM_Dispatch_RawRecv"), lua = Rate("BM_Dispatch_SocketToLua"),
                 queue = Rate("BM_Dispatch_QueueToLua");
    std::printf("\n%-34s %16s\n", "path", "messages/second");
    std::printf("%-34s %16.0f\n", "raw recv + copy (the limit)", raw);
    std::printf("%-34s %16.0f\n", "socket -> queue -> Lua handler", lua);
    std::printf("%-34s %16.0f\n", "queue -> Lua handler (no socket)", queue);
    if (raw > 0 && lua > 0)
      std::printf("\nratio into Lua / raw recv: %.3f   (raw recv is %.1fx faster)\n", lua / raw, raw / lua);
    if (lua > 0)
      std::printf("goal: at least 1000000 messages/second into Lua: %.0f -> %s\n", lua, lua >= 1e6 ? "met" : "NOT met");
  }

 private:
  double Rate(const std::string& n) const {
    if (auto it = best_.find(n); it != best_.end()) return it->second;
    auto it = single_.find(n);
    return it == single_.end() ? 0 : it->second;
  }
  std::map<std::string, double> best_, single_;
};

}  // namespace
}  // namespace lt

int main(int argc, char** argv) {
  lt::RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter);
  return 0;
}
