// The preferences store on a real SQLite file in a fresh temporary directory per test.
#include "engine/io/prefs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace lt {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lt_prefs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "prefs.db").string();
    PlayerPrefs::Open(file_);
  }
  void TearDown() override {
    PlayerPrefs::Close();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(PrefsTest, EachKindRoundTrips) {
  struct IntCase { const char* key; int v; } ints[] = {{"zero", 0}, {"neg", -7}, {"max", INT_MAX}, {"min", INT_MIN}};
  struct FloatCase { const char* key; float v; } floats[] = {{"f0", 0.0f}, {"f1", 0.1f}, {"fneg", -1e30f}};
  struct StrCase { const char* key; std::string v; } strs[] = {
      {"empty", ""}, {"zh", "中文"}, {"nul", std::string("a\0b", 3)}, {"long", std::string(100000, 'x')}};
  for (auto& c : ints) PlayerPrefs::SetInt(c.key, c.v);
  for (auto& c : floats) PlayerPrefs::SetFloat(c.key, c.v);
  for (auto& c : strs) PlayerPrefs::SetString(c.key, c.v);
  for (auto& c : ints) EXPECT_EQ(PlayerPrefs::GetInt(c.key, 99), c.v) << c.key;
  for (auto& c : floats) EXPECT_EQ(PlayerPrefs::GetFloat(c.key, 99.0f), c.v) << c.key;
  for (auto& c : strs) EXPECT_EQ(PlayerPrefs::GetString(c.key, "def"), c.v) << c.key;
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
}

TEST_F(PrefsTest, MissingKeysGiveTheDefault) {
  EXPECT_FALSE(PlayerPrefs::HasKey("none"));
  EXPECT_EQ(PlayerPrefs::GetInt("none"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("none", 5), 5);
  EXPECT_EQ(PlayerPrefs::GetFloat("none", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("none", "d"), "d");
}

TEST_F(PrefsTest, SettingAnotherKindReplacesValueAndKind) {
  PlayerPrefs::SetInt("k", 5);
  PlayerPrefs::SetString("k", "five");
  EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("k"), "five");
  PlayerPrefs::SetFloat("k", 5.5f);
  EXPECT_EQ(PlayerPrefs::GetString("k", "d"), "d");
  EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetFloat("k"), 5.5f);
  PlayerPrefs::SetInt("k", 6);
  EXPECT_EQ(PlayerPrefs::GetFloat("k", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 6);
}

TEST_F(PrefsTest, DeleteKeyAndDeleteAll) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetInt("b", 2);
  PlayerPrefs::DeleteKey("a");
  PlayerPrefs::DeleteKey("never-there");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  PlayerPrefs::SetInt("b", 3);  // the store still works afterwards
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 3);
}

TEST_F(PrefsTest, KeysAreDataNeverSql) {
  const std::string keys[] = {"it's", "say \"hi\"", "x'); DROP TABLE prefs; --", "%", "_", "?1", "",
                              std::string("nul\0key", 7), std::string("nul\0kez", 7), "HotResPackActivited0"};
  int i = 0;
  for (const auto& k : keys) PlayerPrefs::SetInt(k, ++i);
  i = 0;
  for (const auto& k : keys) EXPECT_EQ(PlayerPrefs::GetInt(k, -1), ++i) << k;
  PlayerPrefs::DeleteKey("%");
  EXPECT_FALSE(PlayerPrefs::HasKey("%"));
  EXPECT_TRUE(PlayerPrefs::HasKey("_"));
}

TEST_F(PrefsTest, ValuesPersistAcrossCloseAndOpen) {
  PlayerPrefs::SetInt("Step", 4);
  PlayerPrefs::SetFloat("f", 0.25f);
  PlayerPrefs::SetString("UUID", "0123456789abcdef0123456789abcdef");
  PlayerPrefs::Save();
  PlayerPrefs::Close();
  EXPECT_FALSE(PlayerPrefs::IsOpen());

  // Closed: reads give defaults, writes refuse rather than drop the value.
  EXPECT_EQ(PlayerPrefs::GetInt("Step", -1), -1);
  EXPECT_FALSE(PlayerPrefs::HasKey("Step"));
  EXPECT_THROW(PlayerPrefs::SetInt("Step", 5), std::runtime_error);
  EXPECT_THROW(PlayerPrefs::DeleteAll(), std::runtime_error);

  PlayerPrefs::Open(file_);
  EXPECT_TRUE(PlayerPrefs::IsOpen());
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 4);
  EXPECT_EQ(PlayerPrefs::GetFloat("f"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("UUID"), "0123456789abcdef0123456789abcdef");
}

TEST_F(PrefsTest, EverySetIsDurableWithoutCloseOrSave) {
  PlayerPrefs::Close();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child writes and dies without closing, as a crash would.
    PlayerPrefs::Open(file_);
    PlayerPrefs::SetInt("Step", 3);
    PlayerPrefs::SetString("s", "kept");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  PlayerPrefs::Open(file_);
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 3);
  EXPECT_EQ(PlayerPrefs::GetString("s"), "kept");
}

TEST_F(PrefsTest, UnopenableFileIsAnErrorNamingTheFile) {
  PlayerPrefs::SetInt("before", 1);
  std::string garbage = (dir_ / "garbage.db").string();
  {
    std::ofstream out(garbage, std::ios::binary);
    out << std::string(4096, 'z');
  }
  const std::string bad[] = {(dir_ / "no" / "such" / "dir" / "prefs.db").string(), dir_.string(), garbage};
  for (const auto& f : bad) {
    SCOPED_TRACE(f);
    try {
      PlayerPrefs::Open(f);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
    }
    EXPECT_FALSE(PlayerPrefs::IsOpen());
  }
  PlayerPrefs::Open(file_);
  EXPECT_EQ(PlayerPrefs::GetInt("before"), 1);
}

}  // namespace
}  // namespace lt
