// The "pb" module against protoc-generated C++ on the shared benchmark fixture (bench.proto,
// values from data.lua): encode and decode of AttackPos, Item and Config(200 items).
// References in the same run: the generated classes encoding into a reused string and
// decoding into a reused message ("reused", the fastest form), and with a new string or
// message each time ("fresh", informational). After the runs each case prints pb / reused
// beside its goal. The Lua side encodes the data.lua tables and decodes their bytes; the C++
// side parses those same bytes, and the run first checks that both write identical bytes.
#include <benchmark/benchmark.h>

#include <google/protobuf/descriptor.pb.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench.pb.h"
#include "bind/lua_state.h"
#include "bind/pb/pb.h"
#include "bench/run_benchmarks.h"

namespace {

struct Case {
  const char* key;   // data.lua's name for the table: A, B, C
  const char* type;  // message type
  int batch;         // operations per benchmark iteration
  double goal;       // at most this ratio to generated C++ (reused)
  size_t size;       // encoded size the fixture documents
};
constexpr Case kCases[] = {
    {"A", "AttackPos", 1000, 10.0, 23},
    {"B", "Item", 100, 8.0, 243},
    {"C", "Config", 1, 8.0, 49288},
};

struct Fixture {
  lt::LuaState lua;
  std::map<std::string, std::string> bytes;  // type -> canonical wire bytes
  bool ok = true;

  Fixture() {
    lua_State* L = lua.L();
    lt::bind::OpenPb(L);
    google::protobuf::FileDescriptorSet set;
    AttackPos::descriptor()->file()->CopyTo(set.add_file());
    lua.SetGlobal("DESC", set.SerializeAsString());
    lua.DoString(std::string("assert(pb.load(DESC))\nDATA = dofile('") + LANTHORN_PB_FIXTURE +
                     "/data.lua')\n"
                     "local encode, decode = pb.encode, pb.decode\n"
                     "function enc_loop(name, t, n) local s for i = 1, n do s = encode(name, t) end return s end\n"
                     "function dec_loop(name, s, n) local t for i = 1, n do t = decode(name, s) end return t end\n",
                 "=pb_bench");
    for (const Case& c : kCases) {
      std::string b =
          lua.GetFunction("enc_loop").Call<std::string>(c.type, lua.GetGlobal(std::string("DATA.") + c.key), 1);
      std::string cxx = Reparse(c.type, b);
      std::printf("%-10s %6zu bytes (fixture says %zu), generated C++ writes %s\n", c.type, b.size(), c.size,
                  cxx == b ? "the same bytes" : "DIFFERENT bytes");
      ok = ok && cxx == b && b.size() == c.size;
      bytes[c.type] = b;
    }
  }

  static std::string Reparse(const std::string& type, const std::string& b) {
    if (type == "AttackPos") {
      AttackPos m;
      m.ParseFromString(b);
      return m.SerializeAsString();
    }
    if (type == "Item") {
      Item m;
      m.ParseFromString(b);
      return m.SerializeAsString();
    }
    Config m;
    m.ParseFromString(b);
    return m.SerializeAsString();
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void PbEncode(benchmark::State& st, const Case& c) {
  lt::LuaRef f = F().lua.GetFunction("enc_loop");
  lt::LuaRef t = F().lua.GetGlobal(std::string("DATA.") + c.key);
  for (auto _ : st) f.Call(c.type, t, c.batch);
}

void PbDecode(benchmark::State& st, const Case& c) {
  lt::LuaRef f = F().lua.GetFunction("dec_loop");
  const std::string& b = F().bytes[c.type];
  for (auto _ : st) f.Call(c.type, b, c.batch);
}

template <class M>
void CxxEncode(benchmark::State& st, const Case& c, bool reuse) {
  M m;
  m.ParseFromString(F().bytes[c.type]);
  std::string out;
  for (auto _ : st) {
    for (int i = 0; i < c.batch; ++i) {
      if (reuse) {
        m.SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
      } else {
        std::string fresh;
        m.SerializeToString(&fresh);
        benchmark::DoNotOptimize(fresh.data());
      }
    }
  }
}

template <class M>
void CxxDecode(benchmark::State& st, const Case& c, bool reuse) {
  const std::string& b = F().bytes[c.type];
  M m;
  for (auto _ : st) {
    for (int i = 0; i < c.batch; ++i) {
      if (reuse) {
        m.ParseFromString(b);
        benchmark::DoNotOptimize(&m);
      } else {
        M fresh;
        fresh.ParseFromString(b);
        benchmark::DoNotOptimize(&fresh);
      }
    }
  }
}

template <class M>
void RegisterCase(const Case& c) {
  std::string t = c.type;
  benchmark::RegisterBenchmark(("encode/" + t + "/pb").c_str(), [&c](benchmark::State& st) { PbEncode(st, c); });
  benchmark::RegisterBenchmark(("encode/" + t + "/cxx_reused").c_str(),
                               [&c](benchmark::State& st) { CxxEncode<M>(st, c, true); });
  benchmark::RegisterBenchmark(("encode/" + t + "/cxx_fresh").c_str(),
                               [&c](benchmark::State& st) { CxxEncode<M>(st, c, false); });
  benchmark::RegisterBenchmark(("decode/" + t + "/pb").c_str(), [&c](benchmark::State& st) { PbDecode(st, c); });
  benchmark::RegisterBenchmark(("decode/" + t + "/cxx_reused").c_str(),
                               [&c](benchmark::State& st) { CxxDecode<M>(st, c, true); });
  benchmark::RegisterBenchmark(("decode/" + t + "/cxx_fresh").c_str(),
                               [&c](benchmark::State& st) { CxxDecode<M>(st, c, false); });
}

int BatchOf(const std::string& name) {
  for (const Case& c : kCases)
    if (name.find(std::string("/") + c.type + "/") != std::string::npos) return c.batch;
  return 1;
}

// Console output, then per case: pb, C++ reused and C++ fresh in ns per operation, the ratio
// pb / reused and its goal (medians when the run has repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      double t = r.GetAdjustedRealTime() / BatchOf(name);
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") median_[name] = t;
      } else {
        single_[name] = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-18s %12s %12s %12s %7s %6s %s\n", "case", "pb ns/op", "C++ reused", "C++ fresh", "ratio", "goal",
                "met");
    for (const char* op : {"encode", "decode"}) {
      for (const Case& c : kCases) {
        std::string base = std::string(op) + "/" + c.type + "/";
        double pb = Time(base + "pb"), reused = Time(base + "cxx_reused"), fresh = Time(base + "cxx_fresh");
        if (pb <= 0 || reused <= 0) continue;
        double ratio = pb / reused;
        std::printf("%-18s %12.1f %12.1f %12.1f %7.2f %6.1f %s\n", (std::string(c.type) + " " + op).c_str(), pb, reused,
                    fresh, ratio, c.goal, ratio <= c.goal ? "yes" : "NO");
      }
    }
  }

 private:
  double Time(const std::string& name) const {
    if (auto it = median_.find(name); it != median_.end()) return it->second;
    if (auto it = single_.find(name); it != single_.end()) return it->second;
    return 0;
  }
  std::map<std::string, double> median_, single_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!F().ok) {
    std::fprintf(stderr, "pb_bench: the module and generated C++ disagree on the fixture bytes\n");
    return 1;
  }
  RegisterCase<AttackPos>(kCases[0]);
  RegisterCase<Item>(kCases[1]);
  RegisterCase<Config>(kCases[2]);
  RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter,
                           {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"});
  return 0;
}
