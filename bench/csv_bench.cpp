// Reading a 1 MB CSV table with quoted fields into typed rows, next to Python's csv module
// reading the same file into lists of strings in the same run (the reference a content tool
// would use). Both sides read from memory after one warm-up, best of several runs; the ratio
// is ours / Python's (goal: at most 1.0). Python is run as a child process that times its own
// loop, so its start-up is not counted.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "host/data/csv_reader.h"

namespace {

// id,name,price,note with a notes row and a kinds row; a third of the notes quoted, some with
// commas and doubled quotes inside.
std::string MakeTable(size_t bytes) {
  std::mt19937 rng(7);
  std::string s = "id,name,price,note\r\nfree notes\r\nint,string,double,string\r\n";
  for (int i = 0; s.size() < bytes; ++i) {
    s += std::to_string(i) + ",item" + std::to_string(rng() % 1000) + "," + std::to_string(rng() % 10000) + "." +
         std::to_string(rng() % 100) + ",";
    switch (rng() % 3) {
      case 0:
        s += "plain note";
        break;
      case 1:
        s += "\"with, a comma\"";
        break;
      default:
        s += "\"say \"\"hi\"\" twice\"";
        break;
    }
    s += "\r\n";
  }
  return s;
}

double BestOurs(const std::string& table, int runs, size_t& rows) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto t = lt::CSVReader::FromString(table).CreateDataTable(true, false);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rows = t->Rows.size();
    if (s < best) best = s;
  }
  return best;
}

double BestPython(const std::filesystem::path& file, int runs) {
  const std::string cmd =
      "python3 -c \"import csv,io,time,sys\n"
      "data=open(sys.argv[1],newline='').read()\n"
      "best=1e9\n"
      "for _ in range(" +
      std::to_string(runs) +
      "):\n"
      "  t=time.perf_counter(); rows=list(csv.reader(io.StringIO(data))); "
      "best=min(best,time.perf_counter()-t)\n"
      "print(best)\" '" +
      file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  double v = -1;
  if (p && std::fscanf(p.get(), "%lf", &v) != 1) v = -1;
  return v;
}

}  // namespace

int main() {
  const std::string table = MakeTable(1 << 20);
  char tmpl[] = "/tmp/lanthorn-csv-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path dir(tmpl), file = dir / "table.csv";
  std::ofstream(file, std::ios::binary) << table;

  size_t rows = 0;
  BestOurs(table, 1, rows);  // warm-up
  const double ours = BestOurs(table, 7, rows);
  const double python = BestPython(file, 7);
  std::filesystem::remove_all(dir);

  std::printf("table: %zu bytes, %zu rows (a third with quoted fields)\n", table.size(), rows);
  std::printf("%-34s %10.2f ms\n", "CSVReader -> typed rows", ours * 1e3);
  if (python < 0) {
    std::printf("python3 csv module: not available, no ratio\n");
    return 0;
  }
  const double ratio = ours / python;
  std::printf("%-34s %10.2f ms\n", "python3 csv.reader -> lists", python * 1e3);
  std::printf("ratio ours / python: %.2f   goal <= 1.00   met: %s\n", ratio, ratio <= 1.0 ? "yes" : "no");
  return 0;
}
