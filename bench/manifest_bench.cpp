// The persistent manifest's cost per entry as the manifest grows: recording entries
// (SaveVersion), writing the document out (Serialize, the bytes Write stores) and reading it
// back (Load), at 1 000, 10 000 and 100 000 entries. The reference in the same run is the floor
// of the writer's job: appending the same bytes to a string by hand. It prints the nanoseconds
// per entry, the ratio to the reference, and the growth 100 000 / 1 000 of each operation
// (goal: at most 1.5, a cost linear in the entries).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "host/boot/version_manifest.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <class F>
double BestNsPerEntry(size_t entries, F&& run) {
  double best = 1e300;
  const int rounds = entries >= 100000 ? 3 : entries >= 10000 ? 10 : 50;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    run();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    best = std::min(best, ns / static_cast<double>(entries));
  }
  return best;
}

lt::HotResManager::Item ItemFor(size_t i) {
  lt::HotResManager::Item it;
  it.name = "ui_bundle_" + std::to_string(i);
  it.ver = static_cast<int32_t>(i % 97);
  it.pack = static_cast<int32_t>(i % 3);
  it.md5 = "0123456789abcdef0123456789abcdef";
  it.zipStatus = i % 2 ? lt::eZipStatus_Finish : lt::eZipStatus_None;
  return it;
}

// The same lines the writer produces, appended by hand.
std::string HandWritten(const std::vector<lt::HotResManager::Item>& items) {
  std::string out = "<root>\n";
  for (const auto& it : items) {
    out += "  <file name=\"" + it.name + "\" ver=\"" + std::to_string(it.ver) + "\" md5=\"" + it.md5 + "\" pack=\"" +
           std::to_string(it.pack) + "\" zipDone=\"" + (it.zipStatus == lt::eZipStatus_Finish ? "1" : "0") + "\" />\n";
  }
  return out + "</root>\n";
}

}  // namespace

int main() {
  lt::Debug::SetConsoleSink([](lt::LogType, std::string_view) {});
  std::string tmpl = (fs::temp_directory_path() / "lt_manifest_bench_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;
  const size_t sizes[] = {1000, 10000, 100000};
  struct Row {
    double record, serialize, load, reference;
  };
  std::vector<Row> rows;
  std::printf("%-8s %12s %12s %12s %14s %10s\n", "entries", "record ns", "serialize ns", "load ns", "reference ns",
              "ser/ref");
  for (size_t n : sizes) {
    std::vector<lt::HotResManager::Item> items;
    for (size_t i = 0; i < n; ++i) items.push_back(ItemFor(i));
    Row row{};
    row.record = BestNsPerEntry(n, [&] {
      lt::PersistentManifest m;
      for (const auto& it : items) m.SaveVersion(it.name, it);
    });
    lt::PersistentManifest m;
    for (const auto& it : items) m.SaveVersion(it.name, it);
    size_t bytes = 0;
    row.serialize = BestNsPerEntry(n, [&] { bytes += m.Serialize().size(); });
    row.reference = BestNsPerEntry(n, [&] { bytes += HandWritten(items).size(); });
    m.Write(dir.string(), "version.xml");
    row.load = BestNsPerEntry(
        n, [&] { bytes += lt::PersistentManifest::Load(dir.string(), "version.xml").versions().size(); });
    if (m.Serialize() != HandWritten(items)) std::printf("note: the writer's bytes differ from the reference's\n");
    std::printf("%-8zu %12.1f %12.1f %12.1f %14.1f %10.2f\n", n, row.record, row.serialize, row.load, row.reference,
                row.serialize / row.reference);
    rows.push_back(row);
    (void)bytes;
  }
  const Row& a = rows.front();
  const Row& b = rows.back();
  auto verdict = [](double g) { return g <= 1.5 ? "met" : "NOT met"; };
  std::printf("growth 100000/1000 (goal <= 1.5): record %.2f %s, serialize %.2f %s, load %.2f %s (reference %.2f)\n",
              b.record / a.record, verdict(b.record / a.record), b.serialize / a.serialize,
              verdict(b.serialize / a.serialize), b.load / a.load, verdict(b.load / a.load), b.reference / a.reference);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
