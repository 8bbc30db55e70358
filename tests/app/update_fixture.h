// What the content-update tests share: a temporary folder per test, a real dev server started
// as a child process, content folders written and packed with the real packer, runs of the real
// `lanthorn`, and checks of the persistent directory against the server's manifest.
//
// Invariants the checks rely on:
//   * Bundle bytes are a pure function of (name, seed), so two packings of one bundle with one
//     seed give identical bytes and a changed seed always changes the MD5.
//   * Every child process started here is ended and reaped by its owner object.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/md5.h"
#include "tests/support/shell_run.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt::updtest {

namespace fs = std::filesystem;

inline std::string Bin(const std::string& tool) { return std::string(LANTHORN_BIN_DIR) + "/" + tool; }

using lt::test::ReadAll;
using lt::test::WriteAll;

inline std::string Md5(const std::string& bytes) { return lt::Md5Hex(bytes); }

// Deterministic, poorly compressible bytes: the archives stay about as large as the files, so
// a fault at a byte offset lands inside the body.
inline std::string Bytes(const std::string& name, int seed, size_t size) {
  std::seed_seq seq(name.begin(), name.end());
  std::mt19937 gen(seq);
  gen.discard(static_cast<unsigned long long>(seed) * 7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

struct RunResult {
  int code = -1;
  std::string out;  // standard output and standard error together
  bool Has(const std::string& s) const { return out.find(s) != std::string::npos; }
  size_t Count(const std::string& s) const {
    size_t n = 0;
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + s.size())) ++n;
    return n;
  }
};

inline RunResult Shell(const std::string& cmd) {
  lt::test::ShellResult s = lt::test::RunShell(cmd);
  RunResult r;
  r.code = s.code;
  r.out = std::move(s.out);
  return r;
}

inline ::testing::AssertionResult NoSanitizerReport(const std::string& out) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    if (out.find(mark) != std::string::npos) return ::testing::AssertionFailure() << "sanitizer report: " << mark;
  return ::testing::AssertionSuccess();
}

// The summary line of a run that reached the end of its update.
struct Summary {
  int files = -1;
  long long bytes = -1;
  int atOnce = -1;
  int late = -1;
  double seconds = -1;  // up to the hand-over; for reading, never for asserting
};

inline std::optional<Summary> ParseSummary(const std::string& out) {
  static const std::regex re(
      R"(lanthorn: update: (\d+) files \((\d+) bytes\) downloaded, (\d+) archives unpacked at once, (\d+) late, ([0-9.]+) s)");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return std::nullopt;
  return Summary{std::stoi(m[1]), std::stoll(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stod(m[5])};
}

// The real dev server as a child process, stopped with SIGTERM when the object goes.
class DevServer {
 public:
  DevServer(const fs::path& root, const fs::path& work, const std::string& faultsJson = "") {
    const fs::path ready = work / "devserver.out";
    std::vector<std::string> args = {Bin("lanthorn-devserver"), "--root", root.string(), "--http-port", "0"};
    if (!faultsJson.empty()) {
      const fs::path faults = work / "faults.json";
      WriteAll(faults, faultsJson);
      args.push_back("--faults");
      args.push_back(faults.string());
    }
    fs::create_directories(root);
    fs::remove(ready);  // an earlier server's line must not be taken for this one's
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (!freopen(ready.c_str(), "w", stdout)) _exit(126);
      if (!freopen((work / "devserver.err").c_str(), "w", stderr)) _exit(126);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 400 && url_.empty(); ++i) {
      std::ifstream in(ready);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("http://", 0) == 0) url_ = line;
      if (url_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~DevServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;
  // "http://127.0.0.1:PORT", empty when the server did not come up.
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

// One bundle of a content folder: its manifest members beyond name and files, and its bytes.
struct BundleSpec {
  std::string name;
  std::string members;  // extra JSON members, e.g. R"("zip": 1, "packaged": false)"
  int seed = 1;
  size_t size = 2000;
};

struct ContentSpec {
  int ver = 1;
  int appVer = 1;
  std::string versionurl;
  std::string mainLua = "Debug.Log('t: Main loaded')\n";
  std::string sceneLua = "Debug.Log('t: SceneManager loaded')\nreturn {}\n";
  std::string luaMembers;  // extra members of the "lua" bundle (e.g. its "ver")
  std::vector<BundleSpec> bundles;
};

// The bundles every content needs besides its own: "pb" (downloaded), "res" (unpacked at once).
inline std::vector<BundleSpec> BaseBundles() {
  return {{"pb", R"("packaged": false)", 1, 600}, {"res", R"("zip": 1)", 1, 1500}};
}

// Writes the content folder `src` (content.json, the lua scripts, one data file per bundle).
inline void WriteContent(const fs::path& src, const ContentSpec& c) {
  fs::remove_all(src);
  WriteAll(src / "lua" / "Main.lua", c.mainLua);
  WriteAll(src / "lua" / "SceneManager.lua", c.sceneLua);
  std::string json = "{\"ver\": " + std::to_string(c.ver) +
                     ", \"app\": {\"name\": \"com.lanthorn.example\", \"ver\": " + std::to_string(c.appVer) +
                     ", \"url\": \"http://127.0.0.1:1/app.apk\"}";
  if (!c.versionurl.empty()) json += ", \"versionurl\": \"" + c.versionurl + "\"";
  json += ",\n \"bundles\": [\n  {\"name\": \"lua\", " + (c.luaMembers.empty() ? "" : c.luaMembers + ", ") +
          R"("files": [{"path": "lua/*.lua", "stripExtension": true, "kind": "text"}]})";
  for (const BundleSpec& b : c.bundles) {
    WriteAll(src / "data" / (b.name + ".bin"), Bytes(b.name, b.seed, b.size));
    json += ",\n  {\"name\": \"" + b.name + "\", " + (b.members.empty() ? "" : b.members + ", ") +
            "\"files\": [{\"path\": \"data/" + b.name + ".bin\", \"name\": \"blob\", \"kind\": \"binary\"}]}";
  }
  json += "\n ]}\n";
  WriteAll(src / "content.json", json);
}

// Packs `src` with the real packer; the failure text is the packer's output.
inline ::testing::AssertionResult Pack(const fs::path& src, const fs::path& packaged, const fs::path& server,
                                       const std::vector<std::string>& baseUrls, const std::string& extra = "") {
  std::string cmd = Bin("lanthorn-pack") + " build " + (src / "content.json").string() + " --packaged " +
                    packaged.string() + " --server " + server.string();
  for (const std::string& b : baseUrls) cmd += " --base-url " + b;
  if (!extra.empty()) cmd += " " + extra;
  RunResult r = Shell(cmd);
  if (r.code != 0) return ::testing::AssertionFailure() << cmd << "\n" << r.out;
  return ::testing::AssertionSuccess();
}

// A manifest's file entries by name (the channel entry left out).
struct Entry {
  std::string md5;
  int ver = 0;
  int pack = 0;
  int zip = 0;
  long long size = 0;
  std::string zipDone;
};

inline std::optional<std::map<std::string, Entry>> ReadManifest(const fs::path& file) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return std::nullopt;
  pugi::xml_node root = doc.child("root");
  if (!root) return std::nullopt;
  std::map<std::string, Entry> out;
  for (pugi::xml_node n : root.children()) {
    if (std::string(n.attribute("type").as_string()) == "channel") continue;
    Entry e;
    e.md5 = n.attribute("md5").as_string();
    e.ver = n.attribute("ver").as_int();
    e.pack = n.attribute("pack").as_int();
    e.zip = n.attribute("zip").as_int();
    e.size = n.attribute("size").as_llong();
    e.zipDone = n.attribute("zipDone").as_string();
    out[n.attribute("name").as_string()] = e;
  }
  return out;
}

// Every file the persistent manifest records exists and holds the MD5 it is recorded with,
// which is the server's MD5 when the recorded version is the server's (an older version is an
// old copy kept after a failed fetch); answers the recorded entries. No persistent manifest counts as none
// recorded; one that does not parse fails.
inline ::testing::AssertionResult RecordedFilesAreSound(const fs::path& persistent, const fs::path& serverManifest,
                                                        std::map<std::string, Entry>* recorded = nullptr) {
  auto remote = ReadManifest(serverManifest);
  if (!remote) return ::testing::AssertionFailure() << "the server manifest does not parse: " << serverManifest;
  std::map<std::string, Entry> got;
  if (fs::exists(persistent / "version.xml")) {
    auto parsed = ReadManifest(persistent / "version.xml");
    if (!parsed)
      return ::testing::AssertionFailure() << "the persistent manifest does not parse:\n"
                                           << ReadAll(persistent / "version.xml");
    got = std::move(*parsed);
  }
  for (const auto& [name, e] : got) {
    auto r = remote->find(name);
    if (r == remote->end()) return ::testing::AssertionFailure() << name << " is recorded but not on the server";
    if (e.ver > r->second.ver)
      return ::testing::AssertionFailure() << name << " recorded at ver " << e.ver << " above the server's";
    if (e.ver == r->second.ver && e.md5 != r->second.md5)
      return ::testing::AssertionFailure() << name << " recorded with md5 " << e.md5 << ", server " << r->second.md5;
    if (!fs::is_regular_file(persistent / name))
      return ::testing::AssertionFailure() << name << " is recorded but missing";
    const std::string actual = Md5(ReadAll(persistent / name));
    if (actual != e.md5)
      return ::testing::AssertionFailure() << name << " holds md5 " << actual << ", recorded " << e.md5;
  }
  if (recorded) *recorded = std::move(got);
  return ::testing::AssertionSuccess();
}

// A temporary folder per test, with the layout the update tests use: src/ (content),
// www/ (served root), packaged/, p/ (persistent).
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lanthorn-upd");
    fs::create_directories(dir_ / "www");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  fs::path src() const { return dir_ / "src"; }
  fs::path www() const { return dir_ / "www"; }
  fs::path packaged() const { return dir_ / "packaged"; }
  fs::path persistent() const { return dir_ / "p"; }
  fs::path serverManifest(const std::string& sub = "server") const { return www() / sub / "version.xml"; }

  // lanthorn with the update on, against `http` (the dev server's address).
  std::string Args(const std::string& http, const std::string& endpoint = "/server/version.xml") const {
    return "--packaged " + packaged().string() + " --persistent " + persistent().string() + " --set url_ver=" + http +
           endpoint + " --set url_report=" + http + " --fps 0";
  }
  // Every run is also checked for sanitizer reports (in the sanitizer build they go to the
  // run's own output and would not change an exit status the test expects to be 1).
  RunResult Lanthorn(const std::string& args) const {
    RunResult r = Shell(Bin("lanthorn") + " " + args);
    EXPECT_TRUE(NoSanitizerReport(r.out)) << r.out;
    return r;
  }

  fs::path dir_;
};

}  // namespace lt::updtest
