// Cost of the binding layer against the raw Lua C API doing the same work, in one run. Each
// pair runs the same Lua loop (or host loop) over a bound and a hand-written version:
//   StaticCall     Bench.Sum(s, 1)         vs  a lua_CFunction reading two numbers
//   MethodCall     c:Add(1)                vs  a lua_CFunction with luaL_checkudata; both
//                                              classes also have a property, so both need an
//                                              __index function
//   MethodPlain    c:Add(1)                vs  the same on classes without properties, whose
//                                              __index is a table on both sides
//   PropertyRead   c.value                 vs  an __index lua_CFunction: method table first,
//                                              then luaL_checkudata and the property by name
//   PropertyWrite  c.value = i             vs  a __newindex lua_CFunction: luaL_checkudata,
//                                              the property by name, a checked number
//   RefCall        LuaRef::Call<double>(x) vs  lua_rawgeti + lua_pcall (no message handler)
//   RefCallInt     LuaRef::Call<int>(x)    vs  the same with the traceback handler and an int
//                                              result, range-checked as the binding checks it
//   RefCallTraceback  the same LuaRef::Call vs  lua_pcall with the traceback message handler
//                                              taken from its registry slot: the work
//                                              LuaRef::Call must do (its errors carry the Lua
//                                              stack), so this pair compares like with like;
//                                              RefCall is kept beside it with its own goal
// The references do the same work as the binding: numbers are checked as strictly (a number,
// not a numeric string; luaL_checknumber would accept "12"), userdata with luaL_checkudata.
// Every benchmark runs several repetitions, randomly interleaved, so load on the machine
// falls on both sides of a pair; the summary uses the fastest repetition of each (the least
// disturbed by other processes; the median is printed beside it) and prints each ratio
// (binding / raw) next to its goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "bench/run_benchmarks.h"

namespace {

struct Counter {
  double value = 0;
  double Add(double n) { return value += n; }
  double get_value() const { return value; }
  void set_value(double v) { value = v; }
};
struct PlainCounter {
  double value = 0;
  double Add(double n) { return value += n; }
};

double Sum(double a, double b) { return a + b; }

constexpr const char* kRawMeta = "bench.RawCounter";
constexpr const char* kRawPlainMeta = "bench.RawPlainCounter";

// A number argument, as strictly as the binding reads one.
inline double CheckNumber(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) luaL_typerror(L, idx, "number");
  return lua_tonumber(L, idx);
}

int RawSum(lua_State* L) {
  double a = CheckNumber(L, 1);
  double b = CheckNumber(L, 2);
  lua_pushnumber(L, Sum(a, b));
  return 1;
}

int RawAdd(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta));
  double n = CheckNumber(L, 2);
  lua_pushnumber(L, c->Add(n));
  return 1;
}

int RawPlainAdd(lua_State* L) {
  auto* c = *static_cast<PlainCounter**>(luaL_checkudata(L, 1, kRawPlainMeta));
  double n = CheckNumber(L, 2);
  lua_pushnumber(L, c->Add(n));
  return 1;
}

// The hand-written __index of a class with methods and a property: upvalue 1 is the methods table.
int RawIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta));
  const char* key = lua_tostring(L, 2);
  if (key && std::strcmp(key, "value") == 0) {
    lua_pushnumber(L, c->get_value());
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

// The hand-written __newindex of the same class: the one writable property by name.
int RawNewIndex(lua_State* L) {
  auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, kRawMeta));
  const char* key = lua_tostring(L, 2);
  if (key && std::strcmp(key, "value") == 0) {
    c->set_value(CheckNumber(L, 3));
    return 0;
  }
  return luaL_error(L, "no such property");
}

template <class T>
void PushRawPointer(lua_State* L, T* p, const char* meta) {
  *static_cast<T**>(lua_newuserdata(L, sizeof(T*))) = p;
  luaL_getmetatable(L, meta);
  lua_setmetatable(L, -2);
}

struct Fixture {
  lt::LuaState lua;
  Counter bound, raw;
  PlainCounter bound_plain, raw_plain;
  Fixture() {
    lua_State* L = lua.L();
    // The bound side binds its functions at compile time (Static<F>, Method<F>), the form a
    // hand-written binding is compared with: the call inlines as it does there.
    lt::bind::Namespace(L, "Bench").Static<&Sum>("Sum");
    lua_register(L, "raw_sum", RawSum);

    lt::bind::Class<Counter>(L, "Counter")
        .Method<&Counter::Add>("Add")
        .Property("value", &Counter::get_value, &Counter::set_value);
    lt::bind::Class<PlainCounter>(L, "PlainCounter").Method<&PlainCounter::Add>("Add");
    lt::bind::Push(L, &bound);
    lua_setglobal(L, "bound");
    lt::bind::Push(L, &bound_plain);
    lua_setglobal(L, "bound_plain");

    // The references: pointer userdata with named metatables and plain lua_CFunctions.
    luaL_newmetatable(L, kRawMeta);
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcclosure(L, RawIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    luaL_newmetatable(L, kRawPlainMeta);
    lua_newtable(L);
    lua_pushcfunction(L, RawPlainAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    PushRawPointer(L, &raw, kRawMeta);
    lua_setglobal(L, "raw");
    PushRawPointer(L, &raw_plain, kRawPlainMeta);
    lua_setglobal(L, "raw_plain");

    lua.DoString(
        "function loop_static_raw(n) local f, s = raw_sum, 0 for i = 1, n do s = f(s, 1) end return s end\n"
        "function loop_static_bound(n) local f, s = Bench.Sum, 0 for i = 1, n do s = f(s, 1) end return s end\n"
        "function loop_method_raw(n) local c = raw for i = 1, n do c:Add(1) end end\n"
        "function loop_method_bound(n) local c = bound for i = 1, n do c:Add(1) end end\n"
        "function loop_plain_raw(n) local c = raw_plain for i = 1, n do c:Add(1) end end\n"
        "function loop_plain_bound(n) local c = bound_plain for i = 1, n do c:Add(1) end end\n"
        "function loop_property_raw(n) local c, s = raw, 0 for i = 1, n do s = s + c.value end return s end\n"
        "function loop_property_bound(n) local c, s = bound, 0 for i = 1, n do s = s + c.value end return s end\n"
        "function loop_propwrite_raw(n) local c = raw for i = 1, n do c.value = i end end\n"
        "function loop_propwrite_bound(n) local c = bound for i = 1, n do c.value = i end end\n"
        "function inc(x) return x + 1 end",
        "=bench");
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

constexpr int kLoop = 1000;

// A script loop of kLoop operations; time is reported per operation.
void RunLoop(benchmark::State& st, const char* fn) {
  lt::LuaRef f = F().lua.GetFunction(fn);
  for (auto _ : st) f.Call(kLoop);
  st.SetItemsProcessed(st.iterations() * kLoop);
}

void BM_StaticCall_Raw(benchmark::State& st) { RunLoop(st, "loop_static_raw"); }
void BM_StaticCall_Bound(benchmark::State& st) { RunLoop(st, "loop_static_bound"); }
void BM_MethodCall_Raw(benchmark::State& st) { RunLoop(st, "loop_method_raw"); }
void BM_MethodCall_Bound(benchmark::State& st) { RunLoop(st, "loop_method_bound"); }
void BM_MethodPlain_Raw(benchmark::State& st) { RunLoop(st, "loop_plain_raw"); }
void BM_MethodPlain_Bound(benchmark::State& st) { RunLoop(st, "loop_plain_bound"); }
void BM_PropertyRead_Raw(benchmark::State& st) { RunLoop(st, "loop_property_raw"); }
void BM_PropertyRead_Bound(benchmark::State& st) { RunLoop(st, "loop_property_bound"); }
void BM_PropertyWrite_Raw(benchmark::State& st) { RunLoop(st, "loop_propwrite_raw"); }
void BM_PropertyWrite_Bound(benchmark::State& st) { RunLoop(st, "loop_propwrite_bound"); }

void BM_RefCall_Raw(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "inc");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 1, 0) != 0) st.SkipWithError("pcall failed");
    if (lua_type(L, -1) != LUA_TNUMBER) st.SkipWithError("not a number");
    x = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  benchmark::DoNotOptimize(x);
}
// The same call with the traceback message handler that LuaRef::Call always installs (its
// errors carry the Lua stack), taken from its registry slot as a hand-written host would.
void BM_RefCallTraceback_Raw(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "inc");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, lt::bind::TracebackHandler);
  int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 1, -3) != 0) st.SkipWithError("pcall failed");
    if (lua_type(L, -1) != LUA_TNUMBER) st.SkipWithError("not a number");
    x = lua_tonumber(L, -1);
    lua_pop(L, 2);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  benchmark::DoNotOptimize(x);
}
// An integer result, checked as strictly as the binding checks one: a number, in range.
void BM_RefCallInt_Raw(benchmark::State& st) {
  lua_State* L = F().lua.L();
  lua_getglobal(L, "inc");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, lt::bind::TracebackHandler);
  int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  int x = 0;
  for (auto _ : st) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 1, -3) != 0) st.SkipWithError("pcall failed");
    if (lua_type(L, -1) != LUA_TNUMBER) st.SkipWithError("not a number");
    double d = lua_tonumber(L, -1);
    if (!(d >= -2147483648.0 && d < 2147483648.0)) st.SkipWithError("out of range");
    x = static_cast<int>(d);
    lua_pop(L, 2);
    if (x > 1000000) x = 0;
  }
  luaL_unref(L, LUA_REGISTRYINDEX, handler);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  benchmark::DoNotOptimize(x);
}
void BM_RefCallInt_Bound(benchmark::State& st) {
  lt::LuaRef f = F().lua.GetFunction("inc");
  int x = 0;
  for (auto _ : st) {
    x = f.Call<int>(x);
    if (x > 1000000) x = 0;
  }
  benchmark::DoNotOptimize(x);
}
void BM_RefCall_Bound(benchmark::State& st) {
  lt::LuaRef f = F().lua.GetFunction("inc");
  double x = 0;
  for (auto _ : st) x = f.Call<double>(x);
  benchmark::DoNotOptimize(x);
}
void BM_RefCallTraceback_Bound(benchmark::State& st) { BM_RefCall_Bound(st); }

double Min(const std::vector<double>& v) {
  double m = v.empty() ? 0 : v.front();
  for (double x : v) m = x < m ? x : m;
  return m;
}
#define LT_BENCH(fn) BENCHMARK(fn)->ComputeStatistics("min", Min)
LT_BENCH(BM_StaticCall_Raw);
LT_BENCH(BM_StaticCall_Bound);
LT_BENCH(BM_MethodCall_Raw);
LT_BENCH(BM_MethodCall_Bound);
LT_BENCH(BM_MethodPlain_Raw);
LT_BENCH(BM_MethodPlain_Bound);
LT_BENCH(BM_PropertyRead_Raw);
LT_BENCH(BM_PropertyRead_Bound);
LT_BENCH(BM_PropertyWrite_Raw);
LT_BENCH(BM_PropertyWrite_Bound);
LT_BENCH(BM_RefCall_Raw);
LT_BENCH(BM_RefCall_Bound);
LT_BENCH(BM_RefCallInt_Raw);
LT_BENCH(BM_RefCallInt_Bound);
LT_BENCH(BM_RefCallTraceback_Raw);
LT_BENCH(BM_RefCallTraceback_Bound);

// One row per kind of call. Each goal is the smaller of 1.05 (the noise of one run) and the
// ratio the fastest widely used C++ binding library reaches against the same plain C API on
// that kind of call (measured once beside this bench; that library is not available to build
// here), so that no peer is faster on any row.
struct Goal {
  const char* pair;
  double max_ratio;
  const char* what;
};
constexpr Goal kGoals[] = {
    {"StaticCall", 1.05, "free function: bound static vs raw lua_CFunction"},
    {"MethodCall", 1.05, "method: bound vs luaL_checkudata method (classes with a property)"},
    {"MethodPlain", 0.85, "method, class without properties"},
    {"PropertyRead", 0.73, "property read: bound vs luaL_checkudata __index"},
    {"PropertyWrite", 1.03, "property write: bound vs luaL_checkudata __newindex"},
    {"RefCallInt", 1.05, "host -> script, int result: LuaRef::Call<int> vs lua_pcall with the handler"},
    {"RefCallTraceback", 1.05, "host -> script, double result: LuaRef::Call vs lua_pcall with the handler"},
    {"RefCall", 1.10, "(informational) LuaRef::Call, which always has the handler, vs lua_pcall without one"},
};

// Console output, then every *_Bound time over its *_Raw reference (fastest repetition when
// the run has repetitions, else the single run) beside its goal. Times are per operation.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      double t = r.GetAdjustedCPUTime();
      if (name.find("RefCall") == std::string::npos) t /= kLoop;  // script loops: per operation
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "min") min_[name] = t;
        if (r.aggregate_name == "median") median_[name] = t;
      } else {
        single_[name] = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %10s %10s %7s %7s %5s  %-15s %s\n", "pair", "raw ns", "bound ns", "ratio", "goal", "met",
                "(median ratio)", "comparison");
    for (const Goal& g : kGoals) {
      std::string raw_name = std::string("BM_") + g.pair + "_Raw", bound_name = std::string("BM_") + g.pair + "_Bound";
      double raw = Time(raw_name), bound = Time(bound_name);
      if (raw <= 0 || bound <= 0) continue;
      double ratio = bound / raw;
      double med_raw = Find(median_, raw_name), med_bound = Find(median_, bound_name);
      char median[32] = "";
      if (med_raw > 0 && med_bound > 0) std::snprintf(median, sizeof median, "(%.2f)", med_bound / med_raw);
      std::printf("%-16s %10.2f %10.2f %7.2f %7.2f %5s  %-15s %s\n", g.pair, raw, bound, ratio, g.max_ratio,
                  ratio <= g.max_ratio ? "yes" : "NO", median, g.what);
    }
  }

 private:
  static double Find(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
  }
  double Time(const std::string& name) const {
    if (double t = Find(min_, name); t > 0) return t;
    return Find(single_, name);
  }
  std::map<std::string, double> min_, median_, single_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults for a comparable run; flags given on the command line win.
  RatioReporter reporter;
  lt::bench::RunBenchmarks(argc, argv, reporter,
                           {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true"});
  return 0;
}
