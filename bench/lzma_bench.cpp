// Pack archive throughput against the system `xz --format=lzma` on the same data in the same
// run: file-to-file decode and encode, ours with the archive settings and xz told the same
// settings. Ours flushes each output to disk before renaming it into place (an unpacked file
// must survive a crash once the manifest says it is there), so the xz side is followed by
// `sync` on its output to do the same job. After the runs it prints each pair's times and the
// ratio xz / ours (above 1: ours is faster; the goal is at least 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "host/boot/pack_archive.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
size_t g_size = 0;

// Deterministic content shaped like packed game data: text-like runs, repeated records and
// stretches of noise (compressed textures).
std::string SampleData(size_t size) {
  std::mt19937 rng(12345);
  const char* words[] = {"local ", "function ", "end\n", "self.", "transform ", "position ",
                         "技能 ",  "= ",        "0.75 ", "{",     "}"};
  std::string s;
  s.reserve(size);
  while (s.size() < size) {
    switch (rng() % 40) {
      case 0:
        for (int i = 0; i < 256; ++i) s.push_back(char(rng()));
        break;
      case 1: {
        uint32_t rec = rng();
        for (int i = 0; i < 16; ++i) s.append(reinterpret_cast<const char*>(&rec), 4), rec += 3;
        break;
      }
      default:
        s += words[rng() % 11];
    }
  }
  s.resize(size);
  return s;
}

std::string Path(const char* name) { return (g_dir / name).string(); }

void Prepare() {
  g_dir = fs::temp_directory_path() / ("lt_lzma_bench_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  std::string data = SampleData(size_t(8) << 20);
  g_size = data.size();
  std::ofstream(Path("data"), std::ios::binary).write(data.data(), std::streamsize(data.size()));
  lt::CompressFileLZMA(Path("data"), Path("data.zip"));
}

void Shell(benchmark::State& state, const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

const std::string kXzSettings = "--lzma1=dict=4MiB,nice=32,lc=3,lp=0,pb=2,mode=normal,mf=bt4";

void BM_Decode_Ours(benchmark::State& state) {
  for (auto _ : state) lt::DecompressFileLZMA(Path("data.zip"), Path("ours.out"));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_size));
}
void BM_Decode_Xz(benchmark::State& state) {
  for (auto _ : state)
    Shell(state, "xz --format=lzma -dc < '" + Path("data.zip") + "' > '" + Path("xz.out") + "' && sync '" +
                     Path("xz.out") + "'");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_size));
}
// The coder alone, memory to memory, for reference.
void BM_Decode_OursInMemory(benchmark::State& state) {
  std::ifstream in(Path("data.zip"), std::ios::binary);
  std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(lt::DecompressLZMABytes(archive));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_size));
}
void BM_Encode_Ours(benchmark::State& state) {
  for (auto _ : state) lt::CompressFileLZMA(Path("data"), Path("ours.zip"));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_size));
}
void BM_Encode_Xz(benchmark::State& state) {
  for (auto _ : state)
    Shell(state, "xz --format=lzma -zc " + kXzSettings + " < '" + Path("data") + "' > '" + Path("xz.zip") +
                     "' && sync '" + Path("xz.zip") + "'");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_size));
}

// xz runs in a child process, so both sides are timed by the wall clock.
BENCHMARK(BM_Decode_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Xz)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_OursInMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Encode_Xz)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each run's real time per iteration so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* what : {"Decode", "Encode"}) {
      auto ours = times_.find(std::string("BM_") + what + "_Ours/iterations:3/real_time");
      if (ours == times_.end()) ours = times_.find(std::string("BM_") + what + "_Ours/real_time");
      auto xz = times_.find(std::string("BM_") + what + "_Xz/iterations:3/real_time");
      if (xz == times_.end()) xz = times_.find(std::string("BM_") + what + "_Xz/real_time");
      if (ours == times_.end() || xz == times_.end()) {
        std::printf("%s: no comparison (a run is missing)\n", what);
        continue;
      }
      std::printf("%s %zu bytes: ours %.1f ms, xz --format=lzma %.1f ms, ratio xz/ours %.2f\n", what, g_size,
                  ours->second, xz->second, xz->second / ours->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Prepare();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  fs::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
