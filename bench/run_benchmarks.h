// The benchmarks' main body: the library initialised with a benchmark's default flags placed
// before the command line's own (so a flag given there wins), every registered benchmark run
// through the benchmark's reporter, then shut down.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace lt::bench {

inline void RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                          std::initializer_list<const char*> defaults = {}) {
  std::vector<std::string> kept(defaults.begin(), defaults.end());
  std::vector<char*> args{argv[0]};
  for (std::string& d : kept) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace lt::bench
