// The benchmarks' summary tables: a console reporter that also keeps each run's time per item
// by family and size ("BM_Family/size/..." gives family "Family" and the size), and the growth
// row printed from those figures after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lt::bench {

// Nanoseconds per item, by family, then by size.
using PerItemNs = std::map<std::string, std::map<long long, double>>;

class PerItemReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = r.benchmark_name();  // "BM_PoolCycle/100/iterations:30/manual_time"
      size_t a = name.find('/');
      size_t b = name.find('/', a + 1);
      if (a == std::string::npos) continue;
      const std::string family = name.substr(3, a - 3);
      const long long n = std::stoll(name.substr(a + 1, b - a - 1));
      // A run without an item count is one item an iteration.
      const double items = r.counters.count("items_per_second")
                               ? r.counters.at("items_per_second") * r.GetAdjustedRealTime() * Scale(r.time_unit) / 1e9
                               : 1;
      perItemNs_[family][n] = r.GetAdjustedRealTime() * Scale(r.time_unit) / items;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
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

  PerItemNs perItemNs_;
};

// One growth row: "  <size>: <ns> ns" for every size, then the ratio of the cost at `hi` to the
// cost at `lo` (the reference), marked when above `goal`, and the end of the line.
inline void PrintGrowthRow(const std::map<long long, double>& bySize, long long lo, long long hi, double goal,
                           int nsWidth = 8) {
  for (const auto& [n, ns] : bySize) std::printf("  %6lld: %*.1f ns", n, nsWidth, ns);
  auto l = bySize.find(lo), h = bySize.find(hi);
  if (l != bySize.end() && h != bySize.end() && l->second > 0)
    std::printf("  ratio %.2f%s", h->second / l->second, h->second / l->second <= goal ? "" : "  (above goal)");
  std::printf("\n");
}

}  // namespace lt::bench
