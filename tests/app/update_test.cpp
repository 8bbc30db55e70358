// The content update end to end: the real `lanthorn` without --no-update against the real dev
// server, on content packed by the real packer. Every test judges the run by the files it left
// in the persistent directory (each recorded file holds the MD5 it is recorded with), by the
// update summary line and by the log lines; none asserts a timing.
#include <cstdlib>
#include <set>
#include <sstream>

#include "tests/app/update_fixture.h"

namespace lt::updtest {
namespace {

// A content with every way a file reaches the persistent directory: downloaded as it is (pb,
// image_d), downloaded as an archive (image_c), unpacked at once from the installation (res),
// unpacked late from the installation (ui_a order 2, sound_b order 3); "lua" is read from the
// installation itself.
ContentSpec EveryPath() {
  ContentSpec c;
  c.bundles = BaseBundles();
  c.bundles.push_back({"ui_a", R"("late": 2)", 1, 2500});
  c.bundles.push_back({"sound_b", R"("late": 3)", 1, 1800});
  c.bundles.push_back({"image_c", R"("zip": 1, "packaged": false)", 1, 3000});
  c.bundles.push_back({"image_d", R"("packaged": false)", 1, 1200});
  return c;
}

const std::set<std::string> kEveryPathRecorded = {"pb", "res", "ui_a", "sound_b", "image_c", "image_d"};

// The bytes a download of the named files carries: each file as the server holds it, a pack
// archive under its ".zip" name.
long long ServedBytes(const fs::path& manifest, const std::set<std::string>& names) {
  auto m = ReadManifest(manifest);
  if (!m) return -1;
  long long total = 0;
  for (const std::string& n : names)
    total += static_cast<long long>(fs::file_size(manifest.parent_path() / (n + ((*m)[n].zip != 0 ? ".zip" : ""))));
  return total;
}

std::set<std::string> Names(const std::map<std::string, Entry>& m) {
  std::set<std::string> out;
  for (const auto& [n, e] : m) out.insert(n);
  return out;
}

::testing::AssertionResult NoTemporaryFiles(const fs::path& dir) {
  // A run killed before it wrote anything has no persistent directory yet: nothing was left.
  std::error_code ec;
  if (!fs::exists(dir, ec)) return ::testing::AssertionSuccess();
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".download" || e.path().extension() == ".part" || e.path().extension() == ".tmp")
      return ::testing::AssertionFailure() << "left behind: " << e.path();
  return ::testing::AssertionSuccess();
}

TEST_F(UpdateTest, FreshInstallThenASecondStartFetchesNothing) {
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  WriteContent(src(), EveryPath());
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));

  RunResult first = Lanthorn(Args(server.url()) + " --seconds 20 --exit-when-updated");
  ASSERT_EQ(first.code, 0) << first.out;
  auto s = ParseSummary(first.out);
  ASSERT_TRUE(s) << first.out;
  EXPECT_EQ(s->files, 3) << first.out;
  EXPECT_EQ(s->bytes, ServedBytes(serverManifest(), {"pb", "image_c", "image_d"})) << "the bytes received";
  EXPECT_EQ(s->atOnce, 1);
  EXPECT_EQ(s->late, 2);
  EXPECT_TRUE(first.Has("t: Main loaded")) << first.out;
  EXPECT_TRUE(first.Has("t: SceneManager loaded")) << first.out;
  EXPECT_TRUE(first.Has("获取 " + server.url() + "/server/version.xml?t=")) << first.out;
  std::map<std::string, Entry> rec;
  ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
  EXPECT_EQ(Names(rec), kEveryPathRecorded) << ReadAll(persistent() / "version.xml");
  for (const char* archive : {"res", "ui_a", "sound_b", "image_c"}) EXPECT_EQ(rec[archive].zipDone, "1") << archive;
  EXPECT_EQ(rec["pb"].zipDone, "0");
  EXPECT_FALSE(fs::exists(persistent() / "lua")) << "the installed copy is read in place";
  EXPECT_TRUE(NoTemporaryFiles(persistent()));

  RunResult second = Lanthorn(Args(server.url()) + " --seconds 20 --exit-when-updated");
  ASSERT_EQ(second.code, 0) << second.out;
  s = ParseSummary(second.out);
  ASSERT_TRUE(s) << second.out;
  EXPECT_EQ(s->files, 0) << second.out;
  EXPECT_EQ(s->bytes, 0);
  EXPECT_EQ(s->atOnce, 0) << "recorded archives are not unpacked again";
  EXPECT_EQ(s->late, 0);
  EXPECT_TRUE(second.Has("t: Main loaded")) << second.out;
  ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
  EXPECT_EQ(Names(rec), kEveryPathRecorded);
}

// v1 installed, then the server's content repacked with one bundle at a higher version: only
// that file travels, and it replaces the recorded copy.
TEST_F(UpdateTest, AnIncrementalUpdateFetchesOnlyTheChangedFile) {
  struct Case {
    const char* bundle;
    const char* how;
  };
  for (const Case& c : {Case{"pb", "a plain download"}, Case{"image_c", "a downloaded archive"},
                        Case{"res", "an installed archive now newer on the server"},
                        Case{"lua", "the installed scripts now newer on the server"}}) {
    SCOPED_TRACE(std::string(c.bundle) + ": " + c.how);
    fs::remove_all(persistent());
    fs::remove_all(www() / "server");
    DevServer server(www(), dir_);
    ASSERT_FALSE(server.url().empty());
    const std::vector<std::string> bases = {server.url() + "/server/"};
    ContentSpec v1 = EveryPath();
    WriteContent(src(), v1);
    ASSERT_TRUE(Pack(src(), packaged(), www() / "server", bases));
    RunResult install = Lanthorn(Args(server.url()) + " --seconds 20 --exit-when-updated");
    ASSERT_EQ(install.code, 0) << install.out;
    auto before = ReadManifest(persistent() / "version.xml");
    ASSERT_TRUE(before);

    ContentSpec v2 = v1;
    if (std::string(c.bundle) == "lua") {
      v2.mainLua = "Debug.Log('t: Main v2 loaded')\n";
      v2.luaMembers = R"("ver": 2)";
    }
    for (BundleSpec& b : v2.bundles)
      if (b.name == c.bundle) {
        b.seed = 2;
        b.members += R"(, "ver": 2)";
      }
    WriteContent(src(), v2);
    ASSERT_TRUE(Pack(src(), dir_ / "packaged-v2", www() / "server", bases));

    RunResult update = Lanthorn(Args(server.url()) + " --seconds 20 --exit-when-updated");
    ASSERT_EQ(update.code, 0) << update.out;
    auto s = ParseSummary(update.out);
    ASSERT_TRUE(s) << update.out;
    EXPECT_EQ(s->files, 1) << update.out;
    EXPECT_EQ(s->bytes, ServedBytes(serverManifest(), {c.bundle})) << "the bytes received";
    EXPECT_EQ(s->atOnce, 0);
    EXPECT_EQ(s->late, 0);
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
    auto remote = ReadManifest(serverManifest());
    ASSERT_TRUE(remote);
    ASSERT_TRUE(rec.count(c.bundle)) << ReadAll(persistent() / "version.xml");
    EXPECT_EQ(rec[c.bundle].ver, 2);
    EXPECT_EQ(rec[c.bundle].md5, (*remote)[c.bundle].md5);
    for (const auto& [name, e] : *before) {
      if (name == c.bundle) continue;
      EXPECT_EQ(rec[name].md5, e.md5) << name << " was left as it was";
    }
    if (std::string(c.bundle) == "lua") {
      EXPECT_TRUE(update.Has("t: Main v2 loaded")) << update.out;
    }
    EXPECT_TRUE(NoTemporaryFiles(persistent()));
  }
}

// Packs `c` for two base addresses on one server, /a/ and /b/, serving the same files.
::testing::AssertionResult PackTwoBases(const ContentSpec& c, const fs::path& srcDir, const fs::path& packagedDir,
                                        const fs::path& wwwDir, const std::string& http) {
  WriteContent(srcDir, c);
  auto packed = Pack(srcDir, packagedDir, wwwDir / "a", {http + "/a/", http + "/b/"});
  if (!packed) return packed;
  fs::remove_all(wwwDir / "b");
  fs::copy(wwwDir / "a", wwwDir / "b", fs::copy_options::recursive);
  return ::testing::AssertionSuccess();
}

// A file whose bytes are wrong on every base: the update still hands over, the bad bytes never
// reach the file's name, the failure is logged once in its checksum form, and an old copy (when
// there is one) stays in use, still recorded at its old version.
TEST_F(UpdateTest, AFileWithTheWrongMd5OnEveryBaseFallsBack) {
  const std::string faults = R"({"http": [{"path": "/[ab]/pb", "flip": [0]}]})";
  for (bool oldCopy : {false, true}) {
    SCOPED_TRACE(oldCopy ? "an old copy is installed" : "a fresh install");
    fs::remove_all(persistent());
    std::optional<std::map<std::string, Entry>> v1;
    if (oldCopy) {
      DevServer clean(www(), dir_);
      ASSERT_FALSE(clean.url().empty());
      ASSERT_TRUE(PackTwoBases(EveryPath(), src(), packaged(), www(), clean.url()));
      RunResult install = Lanthorn(Args(clean.url(), "/a/version.xml") + " --seconds 20 --exit-when-updated");
      ASSERT_EQ(install.code, 0) << install.out;
      v1 = ReadManifest(persistent() / "version.xml");
      ASSERT_TRUE(v1 && v1->count("pb"));
    }
    DevServer server(www(), dir_, faults);
    ASSERT_FALSE(server.url().empty());
    ContentSpec c = EveryPath();
    if (oldCopy) c.bundles[0] = {"pb", R"("packaged": false, "ver": 2)", 2, 600};
    ASSERT_TRUE(PackTwoBases(c, src(), oldCopy ? dir_ / "packaged-v2" : packaged(), www(), server.url()));
    const fs::path manifest = www() / "a" / "version.xml";
    auto remote = ReadManifest(manifest);
    ASSERT_TRUE(remote);
    std::string flipped = ReadAll(www() / "a" / "pb");
    flipped[0] = static_cast<char>(flipped[0] ^ 0xFF);

    RunResult r = Lanthorn(Args(server.url(), "/a/version.xml") + " --seconds 20 --exit-when-updated");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("t: Main loaded")) << r.out;
    const std::string failure = "获取 pb 失败 md5 = " + Md5(flipped) + " oldmd5 = " + (*remote)["pb"].md5 + " ";
    EXPECT_TRUE(r.Has(failure)) << r.out;
    EXPECT_EQ(r.Count("获取 pb 失败"), 1u) << "reported once, after the last base\n" << r.out;
    EXPECT_TRUE(r.Has("加载文件失败：" + server.url() + "/b/pb?t=")) << "the last base is the one shown\n" << r.out;
    auto s = ParseSummary(r.out);
    ASSERT_TRUE(s) << r.out;
    EXPECT_EQ(s->files, oldCopy ? 0 : 2) << r.out;
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), manifest, &rec));
    if (oldCopy) {
      ASSERT_TRUE(rec.count("pb"));
      EXPECT_EQ(rec["pb"].ver, 1) << "the old copy stays recorded as what it is";
      EXPECT_EQ(rec["pb"].md5, (*v1)["pb"].md5);
      EXPECT_EQ(Md5(ReadAll(persistent() / "pb")), (*v1)["pb"].md5) << "the old copy is untouched";
    } else {
      EXPECT_FALSE(rec.count("pb")) << ReadAll(persistent() / "version.xml");
      EXPECT_FALSE(fs::exists(persistent() / "pb")) << "the bad bytes were stored";
    }
    EXPECT_TRUE(NoTemporaryFiles(persistent()));
  }
}

// The first base fails for every file (a status, a connection reset mid-body, wrong bytes):
// every file arrives from the second base.
TEST_F(UpdateTest, AFailingFirstBaseFallsBackToTheSecond) {
  for (const char* rule : {R"({"path": "/a/*", "status": 404})", R"({"path": "/a/*", "reset_after": 100})",
                           R"({"path": "/a/*", "flip": [1, 50]})"}) {
    SCOPED_TRACE(rule);
    fs::remove_all(persistent());
    DevServer server(www(), dir_, std::string(R"({"http": [)") + rule + "]}");
    ASSERT_FALSE(server.url().empty());
    ASSERT_TRUE(PackTwoBases(EveryPath(), src(), packaged(), www(), server.url()));
    // The manifest comes from /b/: the rule is about the files of base /a/.
    RunResult r = Lanthorn(Args(server.url(), "/b/version.xml") + " --seconds 20 --exit-when-updated");
    ASSERT_EQ(r.code, 0) << r.out;
    auto s = ParseSummary(r.out);
    ASSERT_TRUE(s) << r.out;
    EXPECT_EQ(s->files, 3) << r.out;
    EXPECT_EQ(s->atOnce, 1);
    EXPECT_EQ(s->late, 2);
    EXPECT_FALSE(r.Has("加载文件失败")) << r.out;
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), www() / "a" / "version.xml", &rec));
    EXPECT_EQ(Names(rec), kEveryPathRecorded);
  }
}

// The installed application is older than the server requires: the upgrade message is shown,
// nothing is fetched or unpacked, and the scripts never take over. An equal version is no
// reason to upgrade.
TEST_F(UpdateTest, AForcedUpgradeStopsTheUpdate) {
  struct Case {
    int installed;
    int required;
  };
  for (const Case& c : {Case{1, 2}, Case{2, 2}}) {
    const bool forced = c.installed < c.required;
    SCOPED_TRACE("installed " + std::to_string(c.installed) + ", required " + std::to_string(c.required));
    fs::remove_all(persistent());
    DevServer server(www(), dir_);
    ASSERT_FALSE(server.url().empty());
    WriteContent(src(), EveryPath());
    const std::vector<std::string> bases = {server.url() + "/server/"};
    ASSERT_TRUE(Pack(src(), packaged(), dir_ / "unused-server", bases, "--app-ver " + std::to_string(c.installed)));
    ASSERT_TRUE(
        Pack(src(), dir_ / "unused-packaged", www() / "server", bases, "--app-ver " + std::to_string(c.required)));
    RunResult r = Lanthorn(Args(server.url()) + (forced ? " --seconds 3" : " --seconds 20 --exit-when-updated"));
    const bool shown = r.Has("message box: 您当前的游戏版本过低，请前往下载最新版本！");
    EXPECT_EQ(shown, forced) << r.out;
    if (!forced) {
      EXPECT_EQ(r.code, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.Has("scripts never took over")) << r.out;
    EXPECT_FALSE(r.Has("t: Main loaded")) << r.out;
    EXPECT_FALSE(ParseSummary(r.out)) << r.out;
    for (const char* name : {"pb", "res", "ui_a", "sound_b", "image_c", "image_d", "version.xml"})
      EXPECT_FALSE(fs::exists(persistent() / name)) << name;
  }
}

// Endpoint 1's manifest redirects. A redirect whose target is missing falls to endpoint 2 (not
// back to the redirecting document, whose base address serves nothing); a redirect to a good
// manifest is followed.
TEST_F(UpdateTest, AManifestRedirectIsFollowedOrFallsToTheNextEndpoint) {
  for (bool targetExists : {false, true}) {
    SCOPED_TRACE(targetExists ? "the target exists" : "the target is missing");
    fs::remove_all(persistent());
    DevServer server(www(), dir_);
    ASSERT_FALSE(server.url().empty());
    const std::string http = server.url();
    WriteContent(src(), EveryPath());
    ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {http + "/server/"}));
    ContentSpec redirecting = EveryPath();
    const std::string target = http + (targetExists ? "/server/version.xml" : "/missing/version.xml");
    redirecting.versionurl = target;
    WriteContent(dir_ / "src-r", redirecting);
    ASSERT_TRUE(Pack(dir_ / "src-r", dir_ / "unused-packaged", www() / "r", {http + "/nothing-here/"}));

    // Endpoint 2 is the good manifest only when the redirect must fail over to it.
    const std::string second = http + (targetExists ? "/missing2/version.xml" : "/server/version.xml");
    RunResult r = Lanthorn(Args(http, "/r/version.xml") + " --set url_ver2=" + second + " --set url_ver3=" + second +
                           " --seconds 20 --exit-when-updated");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("获取转换地址 " + target + "?t=")) << r.out;
    EXPECT_EQ(r.Has("获取 " + target + "?t="), !targetExists) << r.out;
    EXPECT_EQ(r.Has("获取 " + second), !targetExists) << "endpoint 2 is asked only when the redirect fails\n" << r.out;
    auto s = ParseSummary(r.out);
    ASSERT_TRUE(s) << r.out;
    EXPECT_EQ(s->files, 3) << r.out;
    EXPECT_FALSE(r.Has("加载文件失败")) << r.out;
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
    EXPECT_EQ(Names(rec), kEveryPathRecorded);
  }
}

// A pack started by the scripts during play: Main_Update starts pack 2 once; its files (one
// plain, one archive) arrive and are recorded, and the script hears of the end of the run,
// after which it ends the run through the channel's exit reply. With the loading screen hidden
// by the scripts it also hears of each file; while the screen is shown it does not, and the
// archive is collected at the end of the run. The activation lasts: a second start has the
// pack's files already and fetches nothing.
TEST_F(UpdateTest, APackStartedDuringPlayArrives) {
  for (bool hideLoading : {true, false}) {
    SCOPED_TRACE(hideLoading ? "the scripts hide the loading screen" : "the loading screen stays");
    fs::remove_all(persistent());
    DevServer server(www(), dir_);
    ASSERT_FALSE(server.url().empty());
    ContentSpec c = EveryPath();
    c.bundles.push_back({"image_p2a", R"("pack": 2)", 1, 1500});
    c.bundles.push_back({"image_p2b", R"("pack": 2, "zip": 1)", 1, 2500});
    c.mainLua = std::string("local hide = ") + (hideLoading ? "true" : "false") + R"(
      Debug.Log('t: Main loaded')
      local started = false
      function Main_Update()
        if started then return end
        started = true
        if hide then GameObject.Find('LoadingScreen'):SetActive(false) end
        Debug.Log('t: pack 2 status ' .. Helper.GetDownloadPackStatus(2))
        Helper.StartDownloadPack(2, 1)
        Debug.Log('t: pack 2 started, status ' .. Helper.GetDownloadPackStatus(2))
      end
      function Main_OnDownloadFinish(result, kind, pack, name)
        Debug.Log('t: finish ' .. result .. ' [' .. kind .. '] ' .. pack .. ' [' .. name .. ']')
        if started and name == '' and Helper.GetDownloadPackStatus(2) == 0 then
          Debug.Log('t: pack 2 complete')
          GameLuaAPI.SendDataToSdk('quit')
        end
      end
    )";
    WriteContent(src(), c);
    ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
    // The simulated channel answers the script's data with the exit reply that ends the run.
    WriteAll(
        dir_ / "android.json",
        R"({"rules": [{"on": "GetDataFromLua", "send": [{"method": "OnSdkCallback", "text": "{\"type\": 5, \"code\": 0}"}]}]})");
    const std::string args = Args(server.url()) + " --set android_activity_file=" + (dir_ / "android.json").string();

    RunResult r = Lanthorn(args + " --seconds 20");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.Has("t: pack 2 status 1")) << "inactive before the start\n" << r.out;
    EXPECT_TRUE(r.Has("t: pack 2 started, status 2")) << r.out;
    ASSERT_TRUE(r.Has("t: pack 2 complete")) << r.out;
    for (const char* name : {"image_p2a", "image_p2b"}) {
      const std::string line = std::string("t: finish 1 [image] 2 [") + name + "]";
      EXPECT_EQ(r.Has(line), hideLoading) << r.out;
      if (hideLoading) {
        EXPECT_LT(r.out.find(line), r.out.find("t: pack 2 complete"));
      }
    }
    EXPECT_FALSE(r.Has("CheckDownload m_downloadPackInfo not contain")) << r.out;
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
    for (const char* name : {"image_p2a", "image_p2b"}) {
      ASSERT_TRUE(rec.count(name)) << name << "\n" << ReadAll(persistent() / "version.xml");
      EXPECT_EQ(rec[name].pack, 2);
    }
    EXPECT_EQ(rec["image_p2b"].zipDone, "1");
    EXPECT_TRUE(NoTemporaryFiles(persistent()));

    RunResult again = Lanthorn(args + " --seconds 20 --exit-when-updated");
    ASSERT_EQ(again.code, 0) << again.out;
    auto s = ParseSummary(again.out);
    ASSERT_TRUE(s) << again.out;
    EXPECT_EQ(s->files, 0) << again.out;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
    EXPECT_EQ(rec.size(), kEveryPathRecorded.size() + 2);
  }
}

// Starts `lanthorn args` with its output to `log`, and kills it with SIGKILL after `afterMs`.
// Answers whether it was still running when the signal came.
bool KillDuringRun(const std::string& args, const fs::path& log, int afterMs) {
  std::vector<std::string> words = {Bin("lanthorn")};
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(log.c_str(), "w", stdout)) _exit(126);
    dup2(fileno(stdout), fileno(stderr));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  if (running) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return running;
}

// An update of 160 files, slowed by the server, killed outright at several random moments
// (seeded; the seed is printed, and UPDTEST_SEED repeats a run): after every kill, whatever
// the persistent manifest records is whole and right; a last start completes the update and a
// start after that has nothing left to do.
TEST_F(UpdateTest, AnUpdateKilledAtRandomMomentsCompletesLater) {
  ContentSpec c;
  c.bundles = BaseBundles();
  char name[32];
  for (int i = 0; i < 120; ++i) {
    std::snprintf(name, sizeof name, "image_f%03d", i);
    c.bundles.push_back({name, R"("packaged": false)", 1, 800 + static_cast<size_t>(i) * 13});
  }
  for (int i = 0; i < 20; ++i) {
    std::snprintf(name, sizeof name, "fx_z%02d", i);
    c.bundles.push_back({name, R"("zip": 1, "packaged": false)", 1, 1500});
  }
  for (int i = 0; i < 10; ++i) {
    std::snprintf(name, sizeof name, "ui_l%02d", i);
    c.bundles.push_back({name, "\"late\": " + std::to_string(2 + i % 3), 1, 1200});
  }
  for (int i = 0; i < 8; ++i) {
    std::snprintf(name, sizeof name, "model_o%02d", i);
    c.bundles.push_back({name, R"("zip": 1)", 1, 1200});
  }
  DevServer server(www(), dir_, R"({"http": [{"path": "/server/*", "delay_ms": 40}]})");
  ASSERT_FALSE(server.url().empty());
  WriteContent(src(), c);
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
  const std::string args = Args(server.url()) + " --seconds 20 --exit-when-updated";

  unsigned seed = std::random_device{}();
  if (const char* env = std::getenv("UPDTEST_SEED")) seed = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
  std::printf("kill moments seeded with UPDTEST_SEED=%u\n", seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> moment(50, 3000);
  for (int k = 0; k < 5; ++k) {
    const int ms = moment(gen);
    const fs::path log = dir_ / ("killed-" + std::to_string(k) + ".log");
    const bool killed = KillDuringRun(args, log, ms);
    EXPECT_TRUE(NoSanitizerReport(ReadAll(log))) << ReadAll(log);
    std::map<std::string, Entry> rec;
    ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec))
        << "after start " << k << " (seed " << seed << ", " << ms << " ms)";
    std::printf("start %d: %s at %d ms, %zu files recorded\n", k, killed ? "killed" : "had ended", ms, rec.size());
    EXPECT_TRUE(NoTemporaryFiles(persistent()) || killed) << "a run that ended left a temporary file";
  }

  RunResult last = Lanthorn(args);
  ASSERT_EQ(last.code, 0) << "seed " << seed << "\n" << last.out;
  if (auto summary = ParseSummary(last.out))
    std::printf("last start: %d files downloaded, %d unpacked at once, %d late, hand-over after %.2f s\n",
                summary->files, summary->atOnce, summary->late, summary->seconds);
  std::map<std::string, Entry> rec;
  ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec)) << "seed " << seed;
  auto remote = ReadManifest(serverManifest());
  ASSERT_TRUE(remote);
  for (const auto& [n, e] : *remote) {
    if (n == "lua") continue;  // read from the installation in place
    ASSERT_TRUE(rec.count(n)) << n << " is not recorded (seed " << seed << ")";
    if (e.zip != 0) {
      EXPECT_EQ(rec[n].zipDone, "1") << n;
    }
  }
  EXPECT_TRUE(NoTemporaryFiles(persistent()));

  RunResult after = Lanthorn(args);
  ASSERT_EQ(after.code, 0) << after.out;
  auto s = ParseSummary(after.out);
  ASSERT_TRUE(s) << after.out;
  EXPECT_EQ(s->files, 0) << "seed " << seed << "\n" << after.out;
  EXPECT_EQ(s->atOnce, 0);
  EXPECT_EQ(s->late, 0);
}

}  // namespace
}  // namespace lt::updtest
