// update_bench_content: writes the content folder that the update benchmark packs and serves.
//
//   update_bench_content OUT --files N --bytes B --scripts DIR [--archive-every K] [--seed S]
//
// OUT receives content.json (the packer's content plan) and data/NNNNN.bin, N data files of
// B bytes in total. Beside them the plan names the "lua" bundle (the *.lua files of DIR) and
// small "pb" and "res" bundles, so that the hand-over finds everything it opens. Every bundle
// is left out of the installation ("packaged": false), so a fresh persistent directory has to
// download all of them: the packaged tree holds only the manifests.
//
// Invariants: the output depends only on the arguments (a seeded xorshift generator, no time,
// no paths other than DIR); sizes sum to B exactly; every data file is at least 1 byte.
// Half the files are text-like (LZMA shrinks them a few times), half random bytes. One file in
// K (default 6; 0: none) travels as a pack archive, alternately one unpacked before the
// hand-over (zip 1) and a late one (zip 2), drawn from both halves.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "update_bench_content: %s\nusage: update_bench_content OUT --files N --bytes B --scripts DIR "
               "[--archive-every K] [--seed S]\n",
               why);
  std::exit(2);
}

// Lines of words and numbers, like a data table: compressible, but not trivially.
void TextLike(Rng& rng, std::string& out, size_t n) {
  static const char* const kWords[] = {"monster", "level", "skill", "attack", "defence", "speed", "range",
                                       "effect",  "sound", "model", "scene",  "npc",     "quest", "reward",
                                       "item",    "drop",  "rate",  "time",   "hero",    "map",   "zone"};
  constexpr size_t kCount = sizeof kWords / sizeof kWords[0];
  out.clear();
  out.reserve(n + 64);
  char num[32];
  while (out.size() < n) {
    out += kWords[rng.Next() % kCount];
    out += rng.Next() % 5 == 0 ? '\n' : ',';
    if (rng.Next() % 2 == 0) {
      std::snprintf(num, sizeof num, "%u,", static_cast<unsigned>(rng.Next() % 100000));
      out += num;
    }
  }
  out.resize(n);
}

void RandomBytes(Rng& rng, std::string& out, size_t n) {
  out.resize(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = rng.Next();
    for (int b = 0; b < 8; ++b) out[i + static_cast<size_t>(b)] = static_cast<char>(v >> (8 * b));
  }
  for (uint64_t v = rng.Next(); i < n; ++i, v >>= 8) out[i] = static_cast<char>(v);
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) {
    std::fprintf(stderr, "update_bench_content: cannot write %s\n", p.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage("missing OUT");
  std::filesystem::path out = argv[1];
  long long files = -1, bytes = -1, archiveEvery = 6;
  unsigned long long seed = 0x9e3779b97f4a7c15ull;
  std::string scripts;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
    const char* v = argv[++i];
    if (a == "--files")
      files = std::atoll(v);
    else if (a == "--bytes")
      bytes = std::atoll(v);
    else if (a == "--seed")
      seed = std::strtoull(v, nullptr, 0) | 1;
    else if (a == "--scripts")
      scripts = v;
    else if (a == "--archive-every")
      archiveEvery = std::atoll(v);
    else
      Usage(("unknown option " + a).c_str());
  }
  if (files < 1 || bytes < files) Usage("--files must be at least 1 and --bytes at least --files");
  if (scripts.empty()) Usage("missing --scripts");
  if (archiveEvery < 0) Usage("--archive-every must be 0 or more");

  std::filesystem::create_directories(out / "data");
  Rng rng{seed};

  // Sizes: weights between 0.25 and 1.75, one file in a hundred four times heavier, scaled
  // to the total; the rounding rest goes to the last file.
  std::vector<double> w(static_cast<size_t>(files));
  double sum = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    w[i] = (0.25 + 1.5 * rng.Unit()) * (rng.Next() % 100 == 0 ? 4.0 : 1.0);
    sum += w[i];
  }
  std::vector<long long> size(w.size());
  long long used = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    size[i] = std::max(1LL, static_cast<long long>(static_cast<double>(bytes) * w[i] / sum));
    used += size[i];
  }
  size.back() = std::max(1LL, size.back() + bytes - used);

  static const char* const kPrefixes[] = {"image_", "sound_", "model_", "fx_", "scene_", "tiles_", "atlas_", "ui_"};
  std::string json =
      "{\n  \"ver\": 1,\n  \"app\": {\"name\": \"com.lanthorn.example\", \"ver\": 1},\n  \"bundles\": [\n";
  json += "    {\"name\": \"lua\", \"packaged\": false, \"files\": [{\"path\": \"" + scripts +
          "/*.lua\", \"stripExtension\": true, \"kind\": \"text\"}]},\n";
  json +=
      "    {\"name\": \"pb\", \"packaged\": false, \"files\": [{\"path\": \"misc/bench.pb\", \"kind\": \"text\"}]},\n";
  json +=
      "    {\"name\": \"res\", \"zip\": 1, \"packaged\": false, \"files\": [{\"path\": \"misc/res.txt\", "
      "\"prefix\": \"assets/temp/res/\"}]},\n";
  std::filesystem::create_directories(out / "misc");
  WriteFile(out / "misc" / "bench.pb", "not a descriptor set: the benchmark's scripts never load one\n");
  WriteFile(out / "misc" / "res.txt", "the update benchmark's res bundle\n");

  std::string buf;
  char name[64];
  for (size_t i = 0; i < size.size(); ++i) {
    if (rng.Next() % 2 == 0)
      TextLike(rng, buf, static_cast<size_t>(size[i]));
    else
      RandomBytes(rng, buf, static_cast<size_t>(size[i]));
    std::snprintf(name, sizeof name, "%05zu.bin", i);
    WriteFile(out / "data" / name, buf);
    const size_t k = static_cast<size_t>(archiveEvery);
    const int zip = k == 0 || i % k != k / 2 ? 0 : (i / k) % 2 == 0 ? 1 : 2;
    // The prefix is drawn, not cycled: the host fetches in name order, and a prefix that
    // always falls on the archive slots would bunch the archives into a few name ranges.
    const char* prefix = kPrefixes[rng.Next() % 8];
    json += std::string("    {\"name\": \"") + prefix + "bench" + std::string(name, 5) + "\"";
    if (zip) json += ", \"zip\": " + std::to_string(zip);
    json += ", \"packaged\": false, \"files\": [{\"path\": \"data/" + std::string(name) + "\", \"kind\": \"binary\"}]}";
    json += i + 1 < size.size() ? ",\n" : "\n";
  }
  json += "  ]\n}\n";
  WriteFile(out / "content.json", json);
  return 0;
}
