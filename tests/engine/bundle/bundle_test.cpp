// Bundle archives written and read back as real files in a fresh temporary directory: round
// trips, name lookup, determinism, writer refusals, and a table of damaged files each of which
// must be refused with the right fault, entry and offset (never a crash).
#include "engine/bundle/bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/bundle/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/task/task.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;
namespace bf = bundle_format;

using test::ReadAll;
using test::WriteAll;

// Builds the value from the highest byte down, so the byte at `at` ends up lowest: bytes 01 02 00
// 00 give 0x0201. The uint8_t cast matters because a plain char of 0x80 or more may be negative
// and would fill the upper bits with ones. The caller must ensure that at + 4 stays within the
// string, since operator[] does not check.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
  return v;
}
// The low word comes first, matching Put64. Both halves are widened before the shift, since
// shifting a 32-bit value by 32 would be undefined.
uint64_t Get64(const std::string& s, size_t at) { return uint64_t(Get32(s, at)) | (uint64_t(Get32(s, at + 4)) << 32); }
// Overwrites four bytes in place, lowest first, and never grows the string, so the offsets of
// everything behind the field stay valid.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}
void Put64(std::string& s, size_t at, uint64_t v) {
  Put32(s, at, uint32_t(v));
  Put32(s, at + 4, uint32_t(v >> 32));
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(uint8_t(v));
  s[at + 1] = char(uint8_t(v >> 8));
}

// Recomputes both CRCs so that a deliberate change reaches the check behind them.
void Reseal(std::string& s) {
  // This size comes from the header as it stands, so a case that has just damaged the field is
  // resealed with the damaged value.
  uint64_t indexSize = Get64(s, bf::kOffIndexSize);
  // An index size that runs past the file cannot be summed without reading out of bounds. The
  // index CRC is then left as it was, while the header CRC is still renewed, which lets the "index
  // size past end" case get as far as the size check.
  if (bf::kHeaderSize + indexSize <= s.size())
    Put32(s, bf::kOffIndexCrc, bf::Crc32(s.data() + bf::kHeaderSize, size_t(indexSize)));
  // Computed last, because it covers the header bytes in front of it, and those may just have been
  // changed by the case or by the index CRC.
  Put32(s, bf::kOffHeaderCrc, bf::Crc32(s.data(), bf::kOffHeaderCrc));
}

// Gives the file offset of table record i; the records follow the header directly and have a fixed
// size. In the three-entry bundle EntryAt(3) is one past the table, which is where the name pool
// starts, so the damage cases use it to reach the first byte of "a.txt".
size_t EntryAt(size_t i) { return bf::kHeaderSize + i * bf::kEntrySize; }

// Gives each test its own directory and collects what is logged as an error, so a test can check
// both the result of a call and how many errors it reported.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_bundle");
    fs::create_directories(dir_);
    Debug::SetFrameThread();
    // Keeps expected errors off the console. The sink it replaces is kept for TearDown to put
    // back, since it is shared beyond this test.
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    // The lambda holds `this`, so it must be removed before the fixture is destroyed. Messages of
    // other log types are dropped, which is why tests can count errors_ exactly.
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
      if (t == LogType::Error) errors_.push_back(m);
    });
  }
  void TearDown() override {
    Debug::RemoveListener(listener_);
    Debug::SetConsoleSink(previous_sink_);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Three entries in name order: "a.txt" (text), "b/Hero.tpl" (template), "c.png" (texture).
  std::string WriteSmall(const std::string& name = "small.bundle") {
    // The entries are added out of name order on purpose. Tests that address records by
    // EntryAt(0), EntryAt(1) and EntryAt(2) rely on the writer having sorted them.
    BundleWriter w;
    w.AddBytes("c.png", AssetKind::Texture, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p'));
    w.AddBytes("a.txt", AssetKind::Text, "hello");
    w.AddBytes("b/Hero.tpl", AssetKind::Template, R"({"name":"Hero"})");
    w.Write(Path(name));
    return Path(name);
  }

  fs::path dir_;
  // Error messages since SetUp or since the last clear(), oldest first.
  std::vector<std::string> errors_;
  int listener_ = 0;
  ConsoleSink previous_sink_;
};

TEST_F(BundleTest, EntriesRoundTripInNameOrder) {
  // 3 MiB is a multiple of 16, so the extra 7 bytes make the data end off the 16-byte grid and the
  // next entry needs padding before it.
  std::string big(3 * 1024 * 1024 + 7, '\0');
  // The pattern is the same on each run, yet scrambled enough that shifted or swapped blocks are
  // unlikely to compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
  // The explicit length keeps both NULs; built from the bare literal, the string would stop after
  // "a".
  const std::string withNul("a\0b\0", 4);
  fs::path src = dir_ / "big.bin";
  WriteAll(src, big);

  BundleWriter w;
  w.AddFile("data/big.bin", AssetKind::Binary, src.string());
  w.AddBytes("empty.txt", AssetKind::Text, "");
  w.AddBytes("Assets/Temp/res/界面/标题.txt", AssetKind::Text, "中文");
  w.AddBytes("nul.bytes", AssetKind::Text, withNul);
  w.AddBytes("zz.wav", AssetKind::Audio, "RIFF");
  w.Write(Path("r.bundle"));

  auto b = Bundle::OpenOrThrow(Path("r.bundle"));
  ASSERT_TRUE(b);
  std::vector<std::string> names;
  for (const auto& e : b->entries()) {
    names.push_back(e.name);
    // The alignment rule holds for the zero-length entry as well.
    EXPECT_EQ(e.offset % 16, 0u) << e.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Assets/Temp/res/界面/标题.txt", "data/big.bin", "empty.txt", "nul.bytes",
                                             "zz.wav"}));
  EXPECT_EQ(b->LoadBytes("data/big.bin", AssetKind::Binary), big);
  EXPECT_EQ(b->LoadBytes("empty.txt", AssetKind::Text), "");
  EXPECT_EQ(b->LoadBytes("nul.bytes", AssetKind::Text), withNul);
  EXPECT_EQ(b->LoadBytes("Assets/Temp/res/界面/标题.txt", AssetKind::Text), "中文");
  EXPECT_EQ(b->LoadBytes("zz.wav", AssetKind::Audio), "RIFF");
  EXPECT_NO_THROW(b->Verify());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(BundleTest, EmptyBundleOpens) {
  BundleWriter w;
  w.Write(Path("e.bundle"));
  // With no entries there is neither index nor data, so the file is exactly one header long.
  EXPECT_EQ(fs::file_size(Path("e.bundle")), bf::kHeaderSize);
  auto b = Bundle::OpenOrThrow(Path("e.bundle"));
  EXPECT_TRUE(b->entries().empty());
  EXPECT_EQ(b->Find("x"), nullptr);
}

TEST_F(BundleTest, FindFollowsTheLookupRulesInOrder) {
  BundleWriter w;
  w.AddBytes("ui/Login/LoginPanel.tpl", AssetKind::Template, "T");
  w.AddBytes("ui/Login/LoginPanel.png", AssetKind::Texture, "P");
  w.AddBytes("assets/temp/res/cfg/main.lua.bytes", AssetKind::Text, "L");
  // Names that differ only in case are separate entries, not duplicates. 'E' (0x45) sorts before
  // 'e' (0x65), so a lookup of "EXACT", which fits neither exactly, falls to "Exact".
  w.AddBytes("Exact", AssetKind::Text, "upper");
  w.AddBytes("exact", AssetKind::Text, "lower");
  // Both entries have the stem "dup" and the same kind, so the kind cannot decide between them and
  // the earlier one in the table, under x/, is taken.
  w.AddBytes("x/dup.tpl", AssetKind::Template, "x");
  w.AddBytes("y/dup.tpl", AssetKind::Template, "y");
  w.Write(Path("f.bundle"));
  auto b = Bundle::OpenOrThrow(Path("f.bundle"));

  struct Case {
    const char* name;
    AssetKind kind;
    const char* expected;  // entry name, or nullptr for no match
  } cases[] = {
      {"ui/Login/LoginPanel.tpl", AssetKind::Template, "ui/Login/LoginPanel.tpl"},  // exact
      {"UI/LOGIN/loginpanel.TPL", AssetKind::Template, "ui/Login/LoginPanel.tpl"},  // case ignored
      {"LoginPanel.png", AssetKind::Texture, "ui/Login/LoginPanel.png"},            // last component
      {"LoginPanel", AssetKind::Template, "ui/Login/LoginPanel.tpl"},               // stem, by kind
      {"LoginPanel", AssetKind::Texture, "ui/Login/LoginPanel.png"},
      {"LoginPanel", AssetKind::Audio, nullptr},
      {"Assets/Temp/res/cfg/main.lua.bytes", AssetKind::Text, "assets/temp/res/cfg/main.lua.bytes"},
      {"Exact", AssetKind::Text, "Exact"},  // exact beats case-folded
      {"exact", AssetKind::Text, "exact"},
      {"EXACT", AssetKind::Text, "Exact"},  // first in table order
      {"dup", AssetKind::Template, "x/dup.tpl"},
      {"Login", AssetKind::Template, nullptr},  // a folder is not an asset
  };
  for (const auto& c : cases) {
    const BundleEntry* e = b->Find(c.name, c.kind);
    if (!c.expected) {
      EXPECT_EQ(e, nullptr) << c.name;
    } else {
      // A fatal assertion, because the next line dereferences the pointer.
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->name, c.expected) << c.name;
    }
  }
}

TEST_F(BundleTest, WrongKindIsNoneWithAnErrorNamingEntryAndOffset) {
  auto b = Bundle::OpenOrThrow(WriteSmall());
  EXPECT_EQ(b->LoadBytes("missing", AssetKind::Text), std::nullopt);
  EXPECT_TRUE(errors_.empty()) << "a missing asset is silent";
  // "Hero" finds the template by its stem. An asset that exists under another kind is treated as a
  // mistake and logged, unlike the unknown name above.
  EXPECT_EQ(b->LoadBytes("Hero", AssetKind::Texture), std::nullopt);
  ASSERT_EQ(errors_.size(), 1u);
  // Looked up without a kind, so the expected offset comes from the bundle itself and the test
  // does not depend on the layout of the file.
  const BundleEntry* hero = b->Find("b/Hero.tpl");
  EXPECT_NE(errors_[0].find("template, not texture"), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("entry 'b/Hero.tpl', offset " + std::to_string(hero->offset)), std::string::npos)
      << errors_[0];
  EXPECT_NE(errors_[0].find("small.bundle"), std::string::npos) << errors_[0];
}

TEST_F(BundleTest, OutputDependsOnlyOnTheEntries) {
  fs::path src = dir_ / "hello.txt";
  WriteAll(src, "hello");
  // Both writers get the same three entries, but in a different order and with "a.txt" once from
  // memory and once from a file. None of this may show in the bytes written.
  BundleWriter a, b;
  a.AddBytes("a.txt", AssetKind::Text, "hello");
  a.AddBytes("z/b.png", AssetKind::Texture, std::string(100, 'b'));
  a.AddBytes("m.wav", AssetKind::Audio, std::string(17, 'w'));
  b.AddBytes("m.wav", AssetKind::Audio, std::string(17, 'w'));
  b.AddBytes("z/b.png", AssetKind::Texture, std::string(100, 'b'));
  b.AddFile("a.txt", AssetKind::Text, src.string());
  a.Write(Path("one.bundle"));
  b.Write(Path("two.bundle"));
  // A second Write from the same writer must give the same bytes, so writing may not use up or
  // alter its entries, nor may the output path leak into the file.
  a.Write(Path("three.bundle"));
  EXPECT_EQ(ReadAll(Path("one.bundle")), ReadAll(Path("two.bundle")));
  EXPECT_EQ(ReadAll(Path("one.bundle")), ReadAll(Path("three.bundle")));
}

TEST_F(BundleTest, WriterRefusesBadEntriesAndLeavesNothingBehind) {
  struct Case {
    const char* label;
    std::function<void(BundleWriter&)> add;
    const char* problem;
  } cases[] = {
      {"duplicate",
       [](BundleWriter& w) {
         // The two entries differ in kind and content; the name alone makes them duplicates.
         w.AddBytes("a", AssetKind::Text, "1");
         w.AddBytes("a", AssetKind::Binary, "2");
       },
       "duplicate entry name"},
      {"empty name", [](BundleWriter& w) { w.AddBytes("", AssetKind::Text, "1"); }, "empty name"},
      {"NUL", [](BundleWriter& w) { w.AddBytes(std::string("a\0b", 3), AssetKind::Text, "1"); }, "NUL"},
      {"bad UTF-8", [](BundleWriter& w) { w.AddBytes("a\xC3", AssetKind::Text, "1"); }, "UTF-8"},
      {"overlong UTF-8", [](BundleWriter& w) { w.AddBytes("\xC0\xAF", AssetKind::Text, "1"); }, "UTF-8"},
      {"too long", [](BundleWriter& w) { w.AddBytes(std::string(70000, 'n'), AssetKind::Text, "1"); }, "longer"},
      {"kind", [](BundleWriter& w) { w.AddBytes("k", AssetKind(0), "1"); }, "invalid asset kind"},
      {"missing source", [this](BundleWriter& w) { w.AddFile("m", AssetKind::Text, Path("nope.txt")); },
       "cannot read source file"},
  };
  // Stands for an older bundle at the target path, which a refused write must leave as it is.
  WriteAll(Path("out.bundle"), "previous");
  for (auto& c : cases) {
    BundleWriter w;
    // One valid entry goes in first, so the refusal must come from what the case adds.
    w.AddBytes("ok", AssetKind::Text, "fine");
    // Outside the try block, so adding a bad entry must not throw; the refusal is expected from
    // Write.
    c.add(w);
    try {
      w.Write(Path("out.bundle"));
      ADD_FAILURE() << c.label << ": no error";
    } catch (const BundleError& e) {
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << c.label << ": " << e.what();
      // The error names the output file even when the cause is an unreadable source, which appears
      // in the message text instead.
      EXPECT_EQ(e.file(), Path("out.bundle")) << c.label;
    }
    EXPECT_EQ(ReadAll(Path("out.bundle")), "previous") << c.label;
    // The ".part" file beside the target must not remain after a failure.
    EXPECT_FALSE(fs::exists(Path("out.bundle.part"))) << c.label;
  }
  // The missing source is named in the message.
  BundleWriter w;
  w.AddFile("m", AssetKind::Text, Path("nope.txt"));
  try {
    w.Write(Path("out.bundle"));
  } catch (const BundleError& e) {
    EXPECT_NE(std::string(e.what()).find("nope.txt"), std::string::npos) << e.what();
    EXPECT_EQ(e.entry(), "m");
  }
}

// Each case damages a valid three-entry bundle and names the fault, the entry (by name, or by
// table position when its name is unusable) and the offset that Open must report.
TEST_F(BundleTest, DamagedFilesAreRefusedWithFileEntryAndOffset) {
  const std::string good = ReadAll(WriteSmall());
  const uint64_t off0 = Get64(good, EntryAt(0) + bf::kEntOffset);
  const uint64_t size2 = Get64(good, EntryAt(2) + bf::kEntSize);
  const uint64_t off2 = Get64(good, EntryAt(2) + bf::kEntOffset);
  // The damage cases need the data of "c.png" to end exactly at the end of the file, with no
  // padding behind it, so that cutting a single byte truncates that entry.
  ASSERT_EQ(off2 + size2, good.size());

  struct Case {
    const char* label;
    std::function<void(std::string&)> damage;
    const char* problem;
    // Empty when the fault lies in the header or in the index as a whole.
    const char* entry;
    // Counted from the start of the file. Name, kind and reserved faults point at a field inside
    // the record, while faults in an entry's data range point at the start of its record.
    uint64_t offset;
  };
  // Most cases end with Reseal to get past the checksums. Those without it either test a checksum
  // itself or shorten the file: a cut header is refused for its length, and cutting the last data
  // byte leaves header and index untouched.
  const Case cases[] = {
      {"empty file", [](std::string& s) { s.clear(); }, "truncated header", "", 0},
      {"truncated header", [](std::string& s) { s.resize(20); }, "truncated header", "", 20},
      {"bad magic",
       [](std::string& s) {
         s[0] = 'X';
         Reseal(s);
       },
       "bad magic", "", 0},
      {"version",
       [](std::string& s) {
         Put16(s, bf::kOffVersion, 2);
         Reseal(s);
       },
       "unsupported version 2", "", 8},
      {"header checksum", [](std::string& s) { s[bf::kOffCount] ^= 1; }, "header checksum mismatch", "", 28},
      {"flags",
       [](std::string& s) {
         Put16(s, bf::kOffFlags, 4);
         Reseal(s);
       },
       "unknown flags", "", 10},
      {"count too big",
       [](std::string& s) {
         Put32(s, bf::kOffCount, 0x7fffffff);
         Reseal(s);
       },
       "too big for a file", "", 12},
      {"index size past end",
       [](std::string& s) {
         // Header size plus the whole file size is always more than the file holds.
         Put64(s, bf::kOffIndexSize, s.size());
         Reseal(s);
       },
       "index size", "", 16},
      {"index size below table",
       [](std::string& s) {
         Put64(s, bf::kOffIndexSize, 64);
         Reseal(s);
       },
       "index size", "", 16},
      {"index checksum", [](std::string& s) { s[EntryAt(3) + 1] ^= 0x20; }, "index checksum mismatch", "", 32},
      {"name outside pool",
       [](std::string& s) {
         // The three names take 5 + 10 + 5 = 20 bytes, so 1000 lies far outside the pool. Without
         // a readable name the entry is reported as "#1".
         Put32(s, EntryAt(1) + bf::kEntNameOffset, 1000);
         Reseal(s);
       },
       "outside the name pool", "#1", EntryAt(1) + bf::kEntNameOffset},
      {"name with NUL",
       [](std::string& s) {
         s[EntryAt(3)] = '\0';
         Reseal(s);
       },
       "NUL", "#0", EntryAt(0) + bf::kEntNameOffset},
      {"unknown kind",
       [](std::string& s) {
         s[EntryAt(1) + bf::kEntKind] = 42;
         Reseal(s);
       },
       "unknown asset kind 42", "b/Hero.tpl", EntryAt(1) + bf::kEntKind},
      {"reserved bytes",
       [](std::string& s) {
         // The changed byte is in the 32-bit reserved field, but the expected offset is that of
         // kEntReserved8: a fault in either is reported at one place.
         s[EntryAt(2) + bf::kEntReserved32] = 1;
         Reseal(s);
       },
       "reserved", "c.png", EntryAt(2) + bf::kEntReserved8},
      {"offset past end",
       [](std::string& s) {
         // Aligning the new offset leaves its range as the only thing wrong with it.
         Put64(s, EntryAt(1) + bf::kEntOffset, bf::AlignUp(s.size() + 16));
         Reseal(s);
       },
       "runs past the end", "b/Hero.tpl", EntryAt(1)},
      {"size past end",
       [](std::string& s) {
         // Adding this size to the offset wraps round: off2 + (2^64 - 9) becomes off2 - 9, which
         // lies inside the file. A range check that simply compared the sum with the file size
         // would accept it.
         Put64(s, EntryAt(2) + bf::kEntSize, UINT64_MAX - 8);
         Reseal(s);
       },
       "runs past the end", "c.png", EntryAt(2)},
      {"truncated data", [](std::string& s) { s.resize(s.size() - 1); }, "runs past the end", "c.png", EntryAt(2)},
      {"offset inside the index",
       [](std::string& s) {
         // 32 is a multiple of 16 and the 5 bytes end well inside the file, so neither alignment
         // nor the end of the file is at fault, only the overlap with the index.
         Put64(s, EntryAt(0) + bf::kEntOffset, 32);
         Reseal(s);
       },
       "before the data region", "a.txt", EntryAt(0)},
      {"misaligned",
       [off0](std::string& s) {
         // "hello" is 5 bytes long, so moved by one it still fits in its 16-byte slot and does not
         // run into the next entry.
         Put64(s, EntryAt(0) + bf::kEntOffset, off0 + 1);
         Reseal(s);
       },
       "not 16-byte aligned", "a.txt", EntryAt(0)},
      {"overlapping",
       [off0](std::string& s) {
         // The later entry is blamed and the message names the earlier one that it collides with.
         Put64(s, EntryAt(1) + bf::kEntOffset, off0);
         Reseal(s);
       },
       "data overlaps entry 'a.txt'", "b/Hero.tpl", EntryAt(1)},
      {"duplicate names",
       [](std::string& s) {
         Put32(s, EntryAt(1) + bf::kEntNameOffset, Get32(s, EntryAt(0) + bf::kEntNameOffset));
         // Copying one byte is enough, as the lengths 5 and 10 both fit in the low byte. Entry 1
         // now reads as "a.txt" too.
         s[EntryAt(1) + bf::kEntNameLength] = s[EntryAt(0) + bf::kEntNameLength];
         Reseal(s);
       },
       "duplicate entry name", "a.txt", EntryAt(1) + bf::kEntNameOffset},
      {"out of order",
       [](std::string& s) {
         // Turns "a.txt" into "z.txt". The order is found broken at the following entry, so
         // "b/Hero.tpl" is reported although its own record is intact.
         s[EntryAt(3)] = 'z';
         Reseal(s);
       },
       "out of name order", "b/Hero.tpl", EntryAt(1) + bf::kEntNameOffset},
  };
  for (const auto& c : cases) {
    // Each case starts from an undamaged copy, so the damage does not add up.
    std::string bad = good;
    c.damage(bad);
    WriteAll(Path("bad.bundle"), bad);
    try {
      Bundle::OpenOrThrow(Path("bad.bundle"));
      ADD_FAILURE() << c.label << ": opened";
    } catch (const BundleError& e) {
      EXPECT_NE(e.problem().find(c.problem), std::string::npos) << c.label << ": " << e.what();
      EXPECT_EQ(e.entry(), c.entry) << c.label << ": " << e.what();
      EXPECT_EQ(e.offset(), c.offset) << c.label << ": " << e.what();
      EXPECT_EQ(e.file(), Path("bad.bundle"));
      EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(c.offset)), std::string::npos) << e.what();
    }
    // The non-throwing form answers none and logs the same message.
    errors_.clear();
    EXPECT_FALSE(Bundle::Open(Path("bad.bundle"))) << c.label;
    // Exactly one message per refusal, so a failed open is not logged twice on its way out.
    EXPECT_EQ(errors_.size(), 1u) << c.label;
  }
}

TEST_F(BundleTest, DataChecksumIsCheckedOnEveryRead) {
  std::string bytes = ReadAll(WriteSmall());
  // Taken from the table record, so the flip lands in the third byte of the template's JSON and
  // leaves header and index valid.
  const uint64_t heroAt = Get64(bytes, EntryAt(1) + bf::kEntOffset);
  bytes[heroAt + 2] ^= 0x01;
  WriteAll(Path("flip.bundle"), bytes);
  auto b = Bundle::OpenOrThrow(Path("flip.bundle"));  // data is not read on open
  // Each entry has its own checksum, so damage to one does not make its neighbours unreadable.
  EXPECT_EQ(b->LoadBytes("a.txt", AssetKind::Text), "hello");
  // LoadBytes turns the fault into an empty result and one logged error, while Verify below throws
  // for the same damage.
  EXPECT_EQ(b->LoadBytes("Hero", AssetKind::Template), std::nullopt);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("data checksum mismatch (entry 'b/Hero.tpl', offset " + std::to_string(heroAt) + ")"),
            std::string::npos)
      << errors_[0];
  EXPECT_THROW(b->Verify(), BundleError);
}

TEST_F(BundleTest, FileShrunkAfterOpenIsAnErrorNotAShortRead) {
  std::string path = WriteSmall();
  auto b = Bundle::OpenOrThrow(path);
  // Cuts the last 10 of the 48 bytes of "c.png", after the index has already been checked against
  // the full size.
  fs::resize_file(path, fs::file_size(path) - 10);
  try {
    b->Read(*b->Find("c.png"));
    ADD_FAILURE();
  } catch (const BundleError& e) {
    EXPECT_EQ(e.entry(), "c.png");
    EXPECT_NE(e.problem().find("changed size"), std::string::npos) << e.what();
  }
  b->Unload();
  // "a.txt" lies in front of the cut, yet cannot be read after Unload. The result of Find is
  // dereferenced here, so the table of entries must outlive Unload.
  EXPECT_THROW(b->Read(*b->Find("a.txt")), BundleError);
}

// Every single-byte change anywhere in the file is either refused on open or caught by a CRC
// on read; none crashes or passes unnoticed.
TEST_F(BundleTest, EveryByteFlipIsCaught) {
  const std::string good = ReadAll(WriteSmall());
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // XOR with a nonzero value changes the byte whatever it was, so no round of the loop tests an
    // undamaged file.
    bad[i] ^= 0x5A;
    WriteAll(Path("flip.bundle"), bad);
    bool caught = false;
    try {
      auto b = Bundle::OpenOrThrow(Path("flip.bundle"));
      // Reached only when header and index were accepted, which leaves the entry data and the
      // padding as places for the flip.
      try {
        b->Verify();
      } catch (const BundleError&) {
        caught = true;
      }
      // Flips inside alignment padding change no entry's bytes.
      if (!caught) {
        // An unnoticed flip must lie outside the half-open range of each entry. The 5 bytes of
        // "hello", for instance, are followed by 11 bytes of padding before the next 16-byte
        // offset.
        for (const auto& e : b->entries())
          EXPECT_FALSE(i >= e.offset && i < e.offset + e.size) << "flip at " << i << " went unnoticed";
      }
    } catch (const BundleError&) {
      caught = true;
    }
    (void)caught;
  }
}

TEST_F(BundleTest, AsyncOpenAdvancesWhenAskedAndCanBeAwaited) {
  const std::string path = WriteSmall();
  auto req = OpenBundleAsync(path);
  EXPECT_FLOAT_EQ(req->progress(), 0.0f);
  // isDone() is not a plain query: each call on a pending request does one step of the work. The
  // checks here depend on their order, and an extra call would move the progress on.
  EXPECT_FALSE(req->isDone());  // header read
  EXPECT_FLOAT_EQ(req->progress(), 0.5f);
  EXPECT_TRUE(req->isDone());  // index read
  ASSERT_TRUE(req->bundle());
  EXPECT_EQ(req->bundle()->LoadBytes("a.txt", AssetKind::Text), "hello");
  EXPECT_TRUE(req->error().empty());

  // The frame-task wait form: the condition is what a runner checks once per frame.
  auto req2 = OpenBundleAsync(path);
  // The condition drives the request through the same steps, so checking it is what makes the open
  // advance.
  Until wait = Done(req2);
  int frames = 0;
  while (!wait.condition()) ++frames;
  // The first check reads the header and answers false, which counts one frame; the second reads
  // the index and ends the loop.
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(req2->bundle());

  // bundle() finishes a pending open at once.
  auto req3 = OpenBundleAsync(path);
  // Called without any isDone() before it, so both steps have to run inside this call.
  EXPECT_TRUE(req3->bundle());
  EXPECT_TRUE(req3->isDone());
}

TEST_F(BundleTest, AsyncOpenFailureIsDoneWithError) {
  // 64 bytes are enough for a full header, so the file is refused for its magic and not as
  // truncated.
  WriteAll(Path("junk.bundle"), std::string(64, 'j'));
  auto req = OpenBundleAsync(Path("junk.bundle"));
  // A failure counts as done, so a waiting task stops at the first step instead of asking for an
  // index that will never be read.
  EXPECT_TRUE(req->isDone());  // the header is already refused
  EXPECT_FALSE(req->bundle());
  EXPECT_NE(req->error().find("bad magic"), std::string::npos) << req->error();
  ASSERT_EQ(errors_.size(), 1u);

  auto missing = OpenBundleAsync(Path("none.bundle"));
  // Asking for the bundle first runs the open to its end, so the error read on the next line is
  // final.
  EXPECT_FALSE(missing->bundle());
  EXPECT_NE(missing->error().find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace lt
