// The preferences store on a real SQLite file in a fresh temporary directory per test.
#include "engine/io/prefs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

// The store is one static object for the process. Each test opens it on a new file and must leave
// it closed, so that no value reaches the next test.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_prefs");
    fs::create_directories(dir_);
    file_ = (dir_ / "prefs.db").string();
    PlayerPrefs::Open(file_);
  }
  void TearDown() override {
    // Closing comes first, so SQLite has let go of its files before the directory is removed.
    PlayerPrefs::Close();
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(PrefsTest, EachKindRoundTrips) {
  struct IntCase {
    const char* key;
    int v;
  } ints[] = {{"zero", 0}, {"neg", -7}, {"max", INT_MAX}, {"min", INT_MIN}};
  struct FloatCase {
    const char* key;
    float v;
  } floats[] = {{"f0", 0.0f}, {"f1", 0.1f}, {"fneg", -1e30f}};
  struct StrCase {
    const char* key;
    // The length argument keeps the zero byte inside "a\0b"; a store that passed text as a C
    // string would give back only "a". The 100000 characters are far more than one database page
    // holds.
    std::string v;
  } strs[] = {{"empty", ""}, {"zh", "中文"}, {"nul", std::string("a\0b", 3)}, {"long", std::string(100000, 'x')}};
  // Everything is written before anything is read, so a write that disturbs another key shows up.
  for (auto& c : ints) PlayerPrefs::SetInt(c.key, c.v);
  for (auto& c : floats) PlayerPrefs::SetFloat(c.key, c.v);
  for (auto& c : strs) PlayerPrefs::SetString(c.key, c.v);
  // The defaults (99 and "def") differ from every stored value, so a lost key cannot pass as a
  // match.
  for (auto& c : ints) EXPECT_EQ(PlayerPrefs::GetInt(c.key, 99), c.v) << c.key;
  // Exact equality on purpose: a float such as 0.1f must come back unchanged, not merely close.
  for (auto& c : floats) EXPECT_EQ(PlayerPrefs::GetFloat(c.key, 99.0f), c.v) << c.key;
  for (auto& c : strs) EXPECT_EQ(PlayerPrefs::GetString(c.key, "def"), c.v) << c.key;
  // An empty string is a stored value, not a missing key.
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
}

TEST_F(PrefsTest, MissingKeysGiveTheDefault) {
  EXPECT_FALSE(PlayerPrefs::HasKey("none"));
  EXPECT_EQ(PlayerPrefs::GetInt("none"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("none", 5), 5);
  EXPECT_EQ(PlayerPrefs::GetFloat("none", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("none", "d"), "d");
}

// A key holds one value of one kind. Reading it as another kind gives the caller's default, just
// as for a missing key, and never a conversion.
TEST_F(PrefsTest, SettingAnotherKindReplacesValueAndKind) {
  PlayerPrefs::SetInt("k", 5);
  PlayerPrefs::SetString("k", "five");
  EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("k"), "five");
  PlayerPrefs::SetFloat("k", 5.5f);
  // The default and not "5.5": numbers are not turned into text.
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
  // Deleting a key that does not exist is no error.
  PlayerPrefs::DeleteKey("never-there");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  PlayerPrefs::SetInt("b", 3);  // the store still works afterwards
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 3);
}

TEST_F(PrefsTest, KeysAreDataNeverSql) {
  // Quotes and a statement end would break SQL put together from text, "%" and "_" are wildcards
  // in LIKE, and "?1" looks like a parameter. The two keys with a zero byte differ only in their
  // last letter: cut at the zero they would be one key, and the first would read 9 instead of 8.
  const std::string keys[] = {"it's",
                              "say \"hi\"",
                              "x'); DROP TABLE prefs; --",
                              "%",
                              "_",
                              "?1",
                              "",
                              std::string("nul\0key", 7),
                              std::string("nul\0kez", 7),
                              "HotResPackActivited0"};
  int i = 0;
  // Each key gets its own number, so two keys falling together would show as a wrong value.
  for (const auto& k : keys) PlayerPrefs::SetInt(k, ++i);
  i = 0;
  for (const auto& k : keys) EXPECT_EQ(PlayerPrefs::GetInt(k, -1), ++i) << k;
  // Taken as a pattern, "%" would delete every key; "_" surviving shows that the key is compared
  // literally.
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
  // The refused 5 must leave no trace: after reopening, Step is still 4.
  EXPECT_THROW(PlayerPrefs::SetInt("Step", 5), std::runtime_error);
  EXPECT_THROW(PlayerPrefs::DeleteAll(), std::runtime_error);

  PlayerPrefs::Open(file_);
  EXPECT_TRUE(PlayerPrefs::IsOpen());
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 4);
  EXPECT_EQ(PlayerPrefs::GetFloat("f"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("UUID"), "0123456789abcdef0123456789abcdef");
}

TEST_F(PrefsTest, EverySetIsDurableWithoutCloseOrSave) {
  // An SQLite connection must not be carried across a fork, so the parent closes its own and the
  // child opens another.
  PlayerPrefs::Close();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child writes and dies without closing, as a crash would.
    PlayerPrefs::Open(file_);
    // _exit runs no destructors or exit handlers, so both values must have reached the files by
    // the time each call returns.
    PlayerPrefs::SetInt("Step", 3);
    PlayerPrefs::SetString("s", "kept");
    ::_exit(0);
  }
  int status = 0;
  // Waiting first guarantees that the child's writes are over before the parent opens the store.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  PlayerPrefs::Open(file_);
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 3);
  EXPECT_EQ(PlayerPrefs::GetString("s"), "kept");
}

TEST_F(PrefsTest, UnopenableFileIsAnErrorNamingTheFile) {
  PlayerPrefs::SetInt("before", 1);
  // Places that cannot hold a store. (A file of garbage is a damaged store: it is set aside
  // and replaced, see the damage tests below.)
  const std::string bad[] = {(dir_ / "no" / "such" / "dir" / "prefs.db").string(), dir_.string()};
  for (const auto& f : bad) {
    SCOPED_TRACE(f);
    try {
      PlayerPrefs::Open(f);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
    }
    // The store opened by SetUp is not kept as a fallback: after a failed Open nothing is open.
    EXPECT_FALSE(PlayerPrefs::IsOpen());
  }
  PlayerPrefs::Open(file_);
  // The failed attempts have not harmed the earlier file.
  EXPECT_EQ(PlayerPrefs::GetInt("before"), 1);
}

// A store damaged between two starts (cut short or with bytes changed) is set aside beside
// the original as "<name>.broken", with the files SQLite keeps beside it, and a fresh store
// takes its place: the values are defaults again, an error line says what happened, and the
// fresh store keeps what is written to it.
class PrefsDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/lt_prefs_damage_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = (dir_ / "prefs.db").string();
    // The sink holds a pointer to this fixture and has to be replaced in TearDown before the
    // fixture is gone.
    previous_ = Debug::SetConsoleSink([this](LogType type, std::string_view line) {
      // Only error lines are collected, because the tests count them; other log output does not
      // matter here.
      if (type == LogType::Error) errors_.emplace_back(line);
    });
  }
  void TearDown() override {
    PlayerPrefs::Close();
    Debug::SetConsoleSink(previous_);
    fs::remove_all(dir_);
  }
  // A store of several pages written by the engine itself, closed cleanly (no log beside it).
  void WriteStore() {
    PlayerPrefs::Open(file_);
    PlayerPrefs::SetString("UUID", "0123456789abcdef0123456789abcdef");
    PlayerPrefs::SetString("FirstGameTime", "133000000000000000");
    PlayerPrefs::SetInt("Step", 4);
    // Twelve values of 1000 letters take the file past 8192 bytes, so every cut and every changed
    // offset used below falls inside it.
    for (int i = 0; i < 12; ++i) PlayerPrefs::SetString("key" + std::to_string(i), std::string(1000, 'a' + i));
    PlayerPrefs::Close();
    ASSERT_GT(fs::file_size(file_), 8192u);
  }
  // The caller must read damagedBytes before the call, since Open moves the damaged file away.
  void ExpectFreshStoreAfterDamage(const std::string& damagedBytes) {
    // Lines from an earlier round of the caller's loop would spoil the count below.
    errors_.clear();
    ASSERT_NO_THROW(PlayerPrefs::Open(file_));
    ASSERT_TRUE(PlayerPrefs::IsOpen());
    EXPECT_EQ(PlayerPrefs::GetString("UUID", "none"), "none");
    EXPECT_EQ(PlayerPrefs::GetString("FirstGameTime"), "");
    EXPECT_FALSE(PlayerPrefs::HasKey("Step"));
    // Compared inside EXPECT_TRUE, so a mismatch does not print kilobytes of binary data.
    EXPECT_TRUE(test::ReadAll(file_ + ".broken") == damagedBytes) << "the damaged bytes are kept aside as they were";
    // Exactly one line per damaged store; stopping here on a wrong count also protects the index
    // below.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(file_), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("prefs.db.broken"), std::string::npos) << errors_[0];
    // A different UUID from the one WriteStore used, so the second Open cannot pass by finding the
    // old data.
    PlayerPrefs::SetString("UUID", "fedcba9876543210fedcba9876543210");
    PlayerPrefs::Close();
    errors_.clear();
    PlayerPrefs::Open(file_);
    EXPECT_EQ(PlayerPrefs::GetString("UUID"), "fedcba9876543210fedcba9876543210");
    EXPECT_TRUE(errors_.empty()) << "the fresh store is sound on the next start";
    PlayerPrefs::Close();
  }
  fs::path dir_;
  std::string file_;
  std::vector<std::string> errors_;
  ConsoleSink previous_;
};

TEST_F(PrefsDamageTest, CutShortAnywhereIsSetAsideAndReplaced) {
  // The values sit on and around boundaries of SQLite's format: its 16-byte magic text, its
  // 100-byte header, and the second page at 4096. Zero is left out because an empty file counts as
  // a new store, as SoundStoresAreKept shows.
  const size_t cuts[] = {15, 16, 99, 100, 101, 511, 512, 1024, 4095, 4096 + 100, 8191};
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // The last round left a sound store and a .broken file; with both removed, what this round
    // finds is its own.
    fs::remove(file_);
    fs::remove(file_ + ".broken");
    WriteStore();
    fs::resize_file(file_, cut);
    // The argument is read before the function runs, so it holds the cut file's bytes from before
    // Open.
    ExpectFreshStoreAfterDamage(test::ReadAll(file_));
  }
}

TEST_F(PrefsDamageTest, ChangedBytesAreSetAsideAndReplaced) {
  struct Case {
    const char* what;
    // SIZE_MAX stands for the whole first page instead of a single byte.
    size_t offset;
    char value;
  };
  const Case cases[] = {
      {"magic text", 0, 'X'},
      {"page size", 16, 0x7f},
      {"second page type", 4096, 0x55},
      {"second page cell count", 4096 + 3, 0x7f},
      {"all of the first page", SIZE_MAX, 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file_);
    fs::remove(file_ + ".broken");
    WriteStore();
    std::string bytes = test::ReadAll(file_);
    if (c.offset == SIZE_MAX) {
      // The file is longer than 8192 bytes, so the range fits, and the pages after the first stay
      // intact.
      std::fill(bytes.begin(), bytes.begin() + 4096, c.value);
    } else {
      bytes[c.offset] = c.value;
    }
    // The length does not change, so this damage can be noticed only from the content.
    test::WriteAll(file_, bytes);
    ExpectFreshStoreAfterDamage(bytes);
  }
}

TEST_F(PrefsDamageTest, TheLogBesideTheStoreGoesAsideWithIt) {
  // Closed before the fork, so parent and child share no connection.
  WriteStore();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Dies without closing: the write-ahead log with this change stays beside the store.
    PlayerPrefs::Open(file_);
    PlayerPrefs::SetString("key7", "changed");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A precondition of the test: without a log left behind, the checks below would prove nothing.
  ASSERT_TRUE(fs::exists(file_ + "-wal"));
  // Copied now, because Open is expected to move the log away.
  const std::string wal = test::ReadAll(file_ + "-wal");
  ASSERT_FALSE(wal.empty());
  // Only the store is damaged; its log stays whole and could still be replayed.
  fs::resize_file(file_, 15);
  const std::string cut = test::ReadAll(file_);
  ASSERT_NO_THROW(PlayerPrefs::Open(file_));
  EXPECT_EQ(PlayerPrefs::GetString("UUID"), "");
  // Neither the old letters nor "changed": a log left in place must not feed its pages into the
  // fresh store.
  EXPECT_EQ(PlayerPrefs::GetString("key7"), "");
  EXPECT_TRUE(test::ReadAll(file_ + ".broken-wal") == wal) << "the log went aside with its store";
  EXPECT_TRUE(test::ReadAll(file_ + ".broken") == cut);
  // Store and log are reported together, in one line.
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(PrefsDamageTest, SoundStoresAreKept) {
  // Empty file (a new installation's first write was cut before any page), and a sound store.
  test::WriteAll(file_, "");
  // An empty file is accepted as a new store, and WriteStore then fills that same file.
  PlayerPrefs::Open(file_);
  PlayerPrefs::Close();
  WriteStore();
  PlayerPrefs::Open(file_);
  EXPECT_EQ(PlayerPrefs::GetString("UUID"), "0123456789abcdef0123456789abcdef");
  // Checked once at the end, which covers the empty file as well as the sound store.
  EXPECT_FALSE(fs::exists(file_ + ".broken"));
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace lt
