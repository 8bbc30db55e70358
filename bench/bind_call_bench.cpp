// Cost of the binding layer against the raw Lua C API doing the same work, in one run:
//   bound method call (dispatch, self check, conversions)  vs  a hand-written lua_CFunction
//   class-identity userdata check                           vs  luaL_checkudata
//   LuaRef::Call with an argument and a result               vs  lua_rawgeti + lua_pcall
// After the runs, each pair is printed with its ratio (ours / reference).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bind/class_builder.h"
#include "bind/lua_state.h"

namespace {

struct Counter {
  double value = 0;
  double Add(double n) { return value += n; }
};

constexpr const char* kRawMeta = "bench.RawCounter";

int RawAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta));
  double n = luaL_checknumber(L, 2);
  lua_pushnumber(L, c->Add(n));
  return 1;
}

struct Fixture {
  lt::LuaState lua;
  Counter bound, raw;
  Fixture() {
    lua_State* L = lua.L();
    lt::bind::Class<Counter>(L, "Counter").Method("Add", &Counter::Add);
    lt::bind::Push(L, &bound);
    lua_setglobal(L, "bound");
    // The reference: a pointer userdata with a named metatable and a plain lua_CFunction.
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &raw;
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    lua.DoString(
        "function loop_bound(n) local c = bound for i = 1, n do c:Add(1) end end\n"
        "function loop_raw(n) local c = raw for i = 1, n do c:Add(1) end end\n"
        "function inc(x) return x + 1 end");
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

constexpr int kLoop = 1000;

void BM_MethodCall_Raw(benchmark::State& st) {
  lt::LuaRef f = F().lua.GetFunction("loop_raw");
  for (auto _ : st) f.Call(kLoop);
  st.SetItemsProcessed(st.iterations() * kLoop);
}
void BM_MethodCall_Bound(benchmark::State& st) {
  lt::LuaRef f = F().lua.GetFunction("loop_bound");
  for (auto _ : st) f.Call(kLoop);
  st.SetItemsProcessed(st.iterations() * kLoop);
}

void BM_UserdataCheck_Raw(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "raw");
  for (auto _ : st) benchmark::DoNotOptimize(luaL_checkudata(L, -1, kRawMeta));
  lua_pop(L, 1);
}
void BM_UserdataCheck_Bound(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "bound");
  for (auto _ : st) benchmark::DoNotOptimize(lt::bind::Stack<Counter*>::check(L, -1));
  lua_pop(L, 1);
}

void BM_RefCall_Raw(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "inc");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 1, 0) != 0) st.SkipWithError("pcall failed");
    x = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  benchmark::DoNotOptimize(x);
}
void BM_RefCall_Bound(benchmark::State& st) {
  lt::LuaRef f = F().lua.GetFunction("inc");
  double x = 0;
  for (auto _ : st) x = f.Call<double>(x);
  benchmark::DoNotOptimize(x);
}

BENCHMARK(BM_MethodCall_Raw);
BENCHMARK(BM_MethodCall_Bound);
BENCHMARK(BM_UserdataCheck_Raw);
BENCHMARK(BM_UserdataCheck_Bound);
BENCHMARK(BM_RefCall_Raw);
BENCHMARK(BM_RefCall_Bound);

// Console output plus the ratio of every *_Bound run to its *_Raw reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %14s %14s %8s\n", "pair", "raw C API ns", "binding ns", "ratio");
    for (const auto& [name, t] : times_) {
      auto pos = name.find("_Raw");
      if (pos == std::string::npos) continue;
      std::string pair = name.substr(0, pos);
      auto it = times_.find(pair + "_Bound");
      if (it == times_.end()) continue;
      std::printf("%-22s %14.2f %14.2f %8.2f\n", pair.substr(3).c_str(), t, it->second, it->second / t);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
