// The data directories and file addresses.
#include "engine/io/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

TEST(PathsTest, FileUrlEscapesWhatAUrlCannotHold) {
  // Slashes stay as separators; other reserved characters are escaped. Text outside ASCII is
  // escaped byte by byte in UTF-8, so the first Chinese character becomes %E6%95%B0.
  struct Case {
    std::string path, url;
  } cases[] = {
      {"/a/b-c_d.e~f/g.txt", "file:///a/b-c_d.e~f/g.txt"},
      {"/a b/#?%.zip", "file:///a%20b/%23%3F%25.zip"},
      {"/数据/x", "file:///%E6%95%B0%E6%8D%AE/x"},
      {"/semi;colon+plus&amp", "file:///semi%3Bcolon%2Bplus%26amp"},
  };
  for (const auto& c : cases) EXPECT_EQ(Paths::FileUrl(c.path), c.url) << c.path;
}

TEST(PathsTest, ExecutableDirIsTheTestBinaryFolder) {
  // Compares the directories themselves, not their spelling, so a symbolic link or a trailing
  // slash makes no difference.
  EXPECT_TRUE(fs::equivalent(Paths::ExecutableDir(), LANTHORN_BIN_DIR)) << Paths::ExecutableDir();
}

class PathsConfigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = lt::test::MakeTempDir("lt_paths");
    // Only the package directory is made here; creating the persistent one is Configure's job.
    fs::create_directories(root_ / "pkg");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PathsConfigureTest, MakesAbsoluteAndCreatesPersistentRecursively) {
  fs::path persistent = root_ / "p" / "q" / "r";
  fs::path oldCwd = fs::current_path();
  // The relative "pkg/" is resolved against the working directory. That is shared by the process,
  // so it is put back before any check and before TearDown deletes this folder.
  fs::current_path(root_);
  // "p/./q/r/" must come out as p/q/r without dot or trailing slash, and the empty third argument
  // selects the executable's directory as data path.
  Paths::Configure("pkg/", (root_ / "p/./q/r/").string(), "");
  fs::current_path(oldCwd);

  EXPECT_EQ(Paths::packagedDir(), (root_ / "pkg").string());
  EXPECT_EQ(Paths::packagedUrl(), Paths::FileUrl((root_ / "pkg").string()));
  EXPECT_EQ(Paths::persistentDir(), persistent.string());
  EXPECT_TRUE(fs::is_directory(persistent));
  EXPECT_EQ(Paths::dataPath(), Paths::ExecutableDir());

  Paths::Configure((root_ / "pkg").string(), persistent.string(), root_.string());  // already there
  EXPECT_EQ(Paths::dataPath(), root_.string());
}

TEST_F(PathsConfigureTest, UncreatablePersistentDirIsAnErrorNamingIt) {
  // A good configuration first, so the loop can tell that a failed one changes nothing.
  Paths::Configure((root_ / "pkg").string(), (root_ / "ok").string(), root_.string());
  {
    // The inner block closes the stream, so the file is complete before Configure meets it.
    std::ofstream f(root_ / "file");
    f << "x";
  }
  // A plain file cannot serve as the directory, nor as the parent of one.
  for (const fs::path& bad : {root_ / "file", root_ / "file" / "below"}) {
    SCOPED_TRACE(bad.string());
    try {
      Paths::Configure((root_ / "pkg").string(), bad.string(), "");
      ADD_FAILURE() << "configured";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Paths::persistentDir(), (root_ / "ok").string());  // the earlier settings stay
  }
  // The first two paths have no default, unlike the third, so leaving either empty is refused.
  EXPECT_THROW(Paths::Configure("", (root_ / "ok").string(), ""), std::invalid_argument);
  EXPECT_THROW(Paths::Configure((root_ / "pkg").string(), "", ""), std::invalid_argument);
}

}  // namespace
}  // namespace lt
