// The real `lanthorn` started on a persistent folder whose preferences store was damaged
// between two starts: the start goes on, an error line says the store was set aside, and the
// installation behaves as a new one (new installation id, first start recorded again) whose
// store then keeps its values on the next start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

using Result = lt::test::ShellResult;
using lt::test::RunLanthorn;

// The text after `key` up to the end of its line.
std::string After(const std::string& out, const std::string& key) {
  size_t at = out.find(key);
  // A missing key gives the same empty string as a key with nothing after it, so callers check the
  // size or emptiness of the result.
  if (at == std::string::npos) return {};
  at += key.size();
  // If no newline follows, find gives npos and the count npos - at is still huge; substr clamps it
  // to the end of the text.
  return out.substr(at, out.find('\n', at) - at);
}

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrefsDamageStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/lanthorn-prefs-damage-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "scripts");
    std::ofstream(dir_ / "scripts" / "Main.lua") << R"(
      Debug.Log("uuid=" .. GameLuaAPI.getUUID())
      Debug.Log("first=" .. PlayerPrefs.GetString("FirstGameTime", ""))
      function Main_Update() end
    )";
    std::ofstream(dir_ / "scripts" / "SceneManager.lua") << "return {}";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Each call is a new process on the same persistent folder, so the two printed values can only
  // carry over through what the previous start stored there.
  Result Start() {
    return RunLanthorn("--no-update --fps 0 --frames 20 --scripts " + (dir_ / "scripts").string() + " --persistent " +
                       (dir_ / "persist").string());
  }
  fs::path Store() const { return dir_ / "persist" / "prefs.db"; }
  fs::path dir_;
};

TEST_F(PrefsDamageStart, ADamagedStoreIsReplacedAndTheStartGoesOn) {
  Result first = Start();
  ASSERT_EQ(first.code, 0) << first.out;
  std::string uuid = After(first.out, "uuid=");
  ASSERT_EQ(uuid.size(), 32u) << first.out;
  ASSERT_FALSE(After(first.out, "first=").empty()) << first.out;
  const std::string sound = ReadAll(Store());
  // The case that changes the byte at offset 4096 indexes the string directly, so the store must
  // hold at least 4097 bytes. The same size makes each cut, up to 4095, a real shortening.
  ASSERT_GT(sound.size(), 4096u);

  struct Damage {
    const char* what;
    size_t cutAt;       // npos: not cut
    size_t flipOffset;  // npos: nothing changed
  };
  const size_t none = std::string::npos;
  const Damage cases[] = {
      {"cut at 15", 15, none},          {"cut at 16", 16, none},
      {"cut at 100", 100, none},        {"cut at 512", 512, none},
      {"cut at 1024", 1024, none},      {"cut at 4095", 4095, none},
      {"header byte changed", none, 0}, {"second page changed", none, 4096},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // Each case damages a copy of the first start's store, not the fresh one left by the case
    // before, so comparing the new id with `uuid` means the same in each round.
    std::string bytes = sound;
    if (d.cutAt != none) bytes.resize(d.cutAt);
    // XOR with a nonzero value is certain to change the byte: 0x00 becomes 0x5a, for example.
    if (d.flipOffset != none) bytes[d.flipOffset] = static_cast<char>(bytes[d.flipOffset] ^ 0x5a);
    // With the previous case's file gone, the checks below can only be met by a file that this
    // start sets aside.
    fs::remove(dir_ / "persist" / "prefs.db.broken");
    std::ofstream(Store(), std::ios::binary | std::ios::trunc) << bytes;

    Result damaged = Start();
    EXPECT_EQ(damaged.code, 0) << damaged.out;
    EXPECT_NE(damaged.out.find("prefs.db.broken"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("[error]"), std::string::npos) << "said as an error line\n" << damaged.out;
    const std::string newUuid = After(damaged.out, "uuid=");
    EXPECT_EQ(newUuid.size(), 32u) << damaged.out;
    EXPECT_NE(newUuid, uuid) << "a new installation id, as on a new installation";
    EXPECT_FALSE(After(damaged.out, "first=").empty()) << "the first start is recorded again\n" << damaged.out;
    EXPECT_TRUE(ReadAll(dir_ / "persist" / "prefs.db.broken") == bytes) << "the damaged store is kept aside";

    // A second start without new damage must print the same id and must not set the store aside
    // again.
    Result next = Start();
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(After(next.out, "uuid="), newUuid) << "the fresh store keeps its values";
    EXPECT_EQ(next.out.find("prefs.db.broken"), std::string::npos) << next.out;
  }
}

}  // namespace
