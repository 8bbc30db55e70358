// The content update end to end: the real `lanthorn` without --no-update against the real dev
// server, on content packed by the real packer. Every test judges the run by the files it left
// in the persistent directory (each recorded file holds the MD5 it is recorded with), by the
// update summary line and by the log lines; none asserts a timing.
#include <set>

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

long long SizeOf(const fs::path& manifest, const std::set<std::string>& names) {
  long long total = 0;
  auto m = ReadManifest(manifest);
  if (!m) return -1;
  for (const std::string& n : names) total += (*m)[n].size;
  return total;
}

std::set<std::string> Names(const std::map<std::string, Entry>& m) {
  std::set<std::string> out;
  for (const auto& [n, e] : m) out.insert(n);
  return out;
}

::testing::AssertionResult NoTemporaryFiles(const fs::path& dir) {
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
  EXPECT_EQ(s->bytes, SizeOf(serverManifest(), {"pb", "image_c", "image_d"}));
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
    EXPECT_EQ(s->bytes, SizeOf(serverManifest(), {c.bundle}));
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

}  // namespace
}  // namespace lt::updtest
