// Bundle open and asset load time for a bundle of a few thousand entries, next to the physical
// limit: reading the same file's bytes with plain open(2) + read(2) into one buffer. Opening
// validates the header and the whole index (CRCs, names, ranges); loading finds every entry by
// name and reads and CRC-checks its bytes, so the pair measures everything the bundle adds on
// top of moving the bytes. A second pair does the same for one asset: a load from an opened
// bundle against pread(2) of the same byte range. Both sides read from the page cache after
// the first run. At the end it prints each pair's times and the ratio bundle / read(2)
// (1 is the limit; lower is better).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/bundle/bundle.h"
#include "engine/bundle/bundle_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kEntries = 4000;

fs::path g_dir;
std::string g_bundle;
std::vector<std::string> g_names;  // in a shuffled order, as a game asks for them
uint64_t g_fileSize = 0;
lt::BundleEntry g_one;

void Prepare() {
  g_dir = fs::temp_directory_path() / ("lt_bundle_bench_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  g_bundle = (g_dir / "ui_bench").string();
  std::mt19937 rng(4242);
  lt::BundleWriter w;
  for (size_t i = 0; i < kEntries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "ui/Panels/panel_%04zu.tpl", i);
    std::string bytes(256 + rng() % 3840, '\0');
    for (auto& c : bytes) c = char('a' + rng() % 26);
    w.AddBytes(name, lt::AssetKind::Template, std::move(bytes));
    g_names.push_back(name);
  }
  w.Write(g_bundle);
  std::shuffle(g_names.begin(), g_names.end(), rng);
  g_fileSize = fs::file_size(g_bundle);
  auto b = lt::Bundle::OpenOrThrow(g_bundle);
  g_one = *b->Find(g_names[kEntries / 2], lt::AssetKind::Template);
}

void BM_OpenAndLoadAll_Bundle(benchmark::State& state) {
  for (auto _ : state) {
    auto b = lt::Bundle::OpenOrThrow(g_bundle);
    size_t total = 0;
    for (const auto& n : g_names) total += b->LoadBytes(n, lt::AssetKind::Template)->size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileSize));
}

void BM_OpenAndLoadAll_Read(benchmark::State& state) {
  std::string buf;
  for (auto _ : state) {
    int fd = ::open(g_bundle.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      state.SkipWithError("cannot open the bundle");
      break;
    }
    buf.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < buf.size()) {
      ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileSize));
}

void BM_Open_Bundle(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lt::Bundle::OpenOrThrow(g_bundle));
}

void BM_LoadOne_Bundle(benchmark::State& state) {
  auto b = lt::Bundle::OpenOrThrow(g_bundle);
  const std::string& name = g_names[kEntries / 2];
  for (auto _ : state) benchmark::DoNotOptimize(b->LoadBytes(name, lt::AssetKind::Template));
}

void BM_LoadOne_Read(benchmark::State& state) {
  int fd = ::open(g_bundle.c_str(), O_RDONLY | O_CLOEXEC);
  std::string buf;
  for (auto _ : state) {
    buf.resize(g_one.size);
    ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(g_one.offset));
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf.data());
  }
  ::close(fd);
}

BENCHMARK(BM_OpenAndLoadAll_Bundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAndLoadAll_Read)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open_Bundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadOne_Bundle);
BENCHMARK(BM_LoadOne_Read);

// Keeps each run's time per iteration so that the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime() * Scale(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    Pair("open + load of all " + std::to_string(kEntries) + " entries (" + std::to_string(g_fileSize) + " bytes)",
         "BM_OpenAndLoadAll_Bundle", "BM_OpenAndLoadAll_Read");
    Pair("one asset (" + std::to_string(g_one.size) + " bytes)", "BM_LoadOne_Bundle", "BM_LoadOne_Read");
    auto open = times_.find("BM_Open_Bundle");
    if (open != times_.end()) std::printf("open alone (index of %zu entries): %.1f us\n", kEntries, open->second / 1e3);
  }

 private:
  static double Scale(benchmark::TimeUnit u) {  // to nanoseconds
    switch (u) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  void Pair(const std::string& what, const char* ours, const char* limit) const {
    auto a = times_.find(ours), b = times_.find(limit);
    if (a == times_.end() || b == times_.end()) {
      std::printf("%s: no comparison (a run is missing)\n", what.c_str());
      return;
    }
    std::printf("%s: bundle %.1f us, read(2) %.1f us, ratio bundle/read %.2f\n", what.c_str(), a->second / 1e3,
                b->second / 1e3, a->second / b->second);
  }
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
