// Pack archives against real files in a fresh temporary directory: round trips (empty, small,
// large), the header as written, interchange with the system `xz --format=lzma` both ways,
// and damaged archives, each refused with the offset and with no output file left behind.
#include "host/boot/pack_archive.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::SampleData;
using test::WriteAll;

// Reads the unpacked length, stored little-endian in bytes 5 to 12, starting from the highest
// byte. For 777 the bytes are 09 03 and six zeros: v becomes 3 at i = 1, then 3 * 256 + 9 = 777.
// The uint8_t cast keeps bytes from 0x80 up from being sign-extended. The archive must hold at
// least 13 bytes.
uint64_t LengthField(const std::string& archive) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | uint8_t(archive[5 + size_t(i)]);
  return v;
}

// Overwrites the eight length bytes in place, lowest first, so LengthField reads back the same
// value. The size and the compressed body stay unchanged, which lets a test make the header
// disagree with the data.
void SetLengthField(std::string& archive, uint64_t v) {
  for (int i = 0; i < 8; ++i) archive[5 + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

class PackArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_pack");
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // Runs a shell command; true when it exits with 0.
  static bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

  // Set anew in SetUp and deleted with its contents in TearDown, so a file found here was made by
  // the running test.
  fs::path dir_;
};

TEST_F(PackArchiveTest, FilesRoundTripWithTheStatedHeader) {
  struct Case {
    const char* label;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"text", SampleData(100000, 1)},
      {"large", SampleData(5 * 1024 * 1024 + 3, 2)},  // beyond the dictionary and the I/O chunk
  };
  for (const auto& c : cases) {
    WriteAll(P("in"), c.data);
    CompressFileLZMA(P("in"), P("in.zip"));
    const std::string archive = ReadAll(P("in.zip"));
    // An assertion that stops the test, because the header checks below index into the archive.
    ASSERT_GE(archive.size(), kPackArchiveHeaderSize) << c.label;
    // The byte packs the three parameters as (pb * 5 + lp) * 9 + lc: (2 * 5 + 0) * 9 + 3 = 93 =
    // 0x5D.
    EXPECT_EQ(uint8_t(archive[0]), 0x5D) << c.label;                                 // lc 3, lp 0, pb 2
    // The dictionary size is little-endian, 0x00400000 = 4194304. The explicit count of 4 is
    // needed because the literal starts with a zero byte and would otherwise give an empty string.
    EXPECT_EQ(archive.substr(1, 4), std::string("\x00\x00\x40\x00", 4)) << c.label;  // 4 MiB
    EXPECT_EQ(LengthField(archive), c.data.size()) << c.label;
    EXPECT_FALSE(fs::exists(P("in.zip.part")));

    DecompressFileLZMA(P("in.zip"), P("out"));
    EXPECT_EQ(ReadAll(P("out")), c.data) << c.label;
    DecompressFileLZMABytes(archive, P("out2"));
    EXPECT_EQ(ReadAll(P("out2")), c.data) << c.label;
    EXPECT_EQ(DecompressLZMABytes(archive), c.data) << c.label;
    // Byte equality also means that compressing the same data twice gives the same archive.
    EXPECT_EQ(CompressLZMABytes(c.data), archive) << c.label << ": file and memory forms differ";
  }
}

TEST_F(PackArchiveTest, AnExistingOutputIsReplaced) {
  // Longer than the new content, so a file overwritten without truncation would show leftover
  // bytes.
  WriteAll(P("out"), std::string(5000, 'o'));
  DecompressFileLZMABytes(CompressLZMABytes("new"), P("out"));
  EXPECT_EQ(ReadAll(P("out")), "new");
}

TEST_F(PackArchiveTest, SystemXzReadsOursAndWeReadItsOutput) {
  if (!Run("xz --version > /dev/null 2>&1")) GTEST_SKIP() << "xz is not installed";
  for (size_t size : {size_t(0), size_t(777), size_t(3 * 1024 * 1024)}) {
    const std::string data = SampleData(size, unsigned(size));
    WriteAll(P("data"), data);

    CompressFileLZMA(P("data"), P("ours.zip"));
    ASSERT_TRUE(Run("xz --format=lzma -dc < '" + P("ours.zip") + "' > '" + P("ours.out") + "'")) << size;
    EXPECT_EQ(ReadAll(P("ours.out")), data) << size;

    ASSERT_TRUE(Run("xz --format=lzma -zc -6 < '" + P("data") + "' > '" + P("theirs.lzma") + "'")) << size;
    const std::string theirs = ReadAll(P("theirs.lzma"));
    // All 64 bits set stands for an unknown length; the decoder then has to stop at the end
    // marker.
    EXPECT_EQ(LengthField(theirs), UINT64_MAX) << "xz writes an unknown length and an end marker";
    DecompressFileLZMA(P("theirs.lzma"), P("theirs.out"));
    EXPECT_EQ(ReadAll(P("theirs.out")), data) << size;

    // A known length in front of data that still carries the end marker is accepted too.
    std::string patched = theirs;
    SetLengthField(patched, data.size());
    EXPECT_EQ(DecompressLZMABytes(patched), data) << size;
  }
}

// Every case damages a valid archive; the error must give the offset, no partial output may
// remain, and the output already in place (the previous version) stays as it was.
TEST_F(PackArchiveTest, DamagedArchivesAreRefusedAndLeaveThePreviousOutput) {
  const std::string data = SampleData(200000, 7);
  const std::string good = CompressLZMABytes(data);
  // The problem is matched as a substring of the error text, so an empty one accepts whatever
  // message comes.
  struct Case {
    const char* label;
    std::function<std::string()> make;
    uint64_t maxLength;
    const char* problem;
    uint64_t offset;  // kNoOffset: any offset inside the body
  };
  // Only a marker in the table: these cases check a range, from the header size to the archive
  // size, not an exact offset.
  const uint64_t body = PackArchiveError::kNoOffset;
  const Case cases[] = {
      {"empty", [] { return std::string(); }, kPackArchiveMaxLength, "truncated header", 0},
      {"truncated header", [&] { return good.substr(0, 9); }, kPackArchiveMaxLength, "truncated header", 9},
      {"properties byte",
       [&] {
         std::string s = good;
         // The largest valid byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first that encodes
         // no parameters.
         s[0] = char(225);
         return s;
       },
       kPackArchiveMaxLength, "invalid coder properties", 0},
      {"unsupported lc",
       [&] {
         std::string s = good;
         // Decodes to lc 8, lp 0, pb 0: well formed, hence a different message from the one for
         // 225.
         s[0] = char(8);
         return s;
       },
       kPackArchiveMaxLength, "unsupported coder properties", 0},
      {"huge dictionary",
       [&] {
         std::string s = good;
         s[1] = s[2] = s[3] = s[4] = char(0xFF);
         return s;
       },
       kPackArchiveMaxLength, "needs more memory", 1},
      {"negative length",
       [&] {
         std::string s = good;
         // -1 has the same bits as the unknown length, so -2 is the negative value closest to zero
         // that can be refused as such.
         SetLengthField(s, uint64_t(-2));
         return s;
       },
       kPackArchiveMaxLength, "negative unpacked length -2", 5},
      {"absurd length",
       [&] {
         std::string s = good;
         SetLengthField(s, uint64_t(1) << 40);
         return s;
       },
       kPackArchiveMaxLength, "exceeds the limit of 1073741824", 5},
      {"length over a small limit", [&] { return good; }, 1000, "exceeds the limit of 1000", 5},
      {"unknown length over the limit",
       [&] {
         // The 50000 bytes exceed the limit of 1000, but the header will not reveal it, so the
         // error comes from the body and not from offset 5.
         std::string s = CompressLZMABytes(std::string(50000, 'a'));
         // Re-encode with an end marker through xz would need the tool; instead claim the
         // data is of unknown length: the decoder then runs until the limit stops it.
         SetLengthField(s, UINT64_MAX);
         return s;
       },
       1000, "exceeds the limit of 1000", body},
      {"truncated body", [&] { return good.substr(0, good.size() / 2); }, kPackArchiveMaxLength, "data ends early",
       body},
      {"header only", [&] { return good.substr(0, 13); }, kPackArchiveMaxLength, "data ends early", body},
      {"corrupted body",
       [&] {
         std::string s = good;
         // Starts beyond the 13 header bytes, so the header still passes and the damage is met
         // while decoding.
         for (size_t i = 40; i < 80; ++i) s[i] = char(~s[i]);
         return s;
       },
       kPackArchiveMaxLength, "", body},
      {"length longer than the data",
       [&] {
         std::string s = good;
         // The header promises 201000 bytes while the stream holds 200000.
         SetLengthField(s, data.size() + 1000);
         return s;
       },
       kPackArchiveMaxLength, "", body},
      {"length shorter than the data",
       [&] {
         std::string s = good;
         // The header promises 199000 bytes, so 1000 are still to come when that length is
         // reached.
         SetLengthField(s, data.size() - 1000);
         return s;
       },
       kPackArchiveMaxLength, "", body},
      {"bytes after the stream", [&] { return good + "tail"; }, kPackArchiveMaxLength,
       "data continues after the end of the stream", body},
  };
  for (const auto& c : cases) {
    const std::string archive = c.make();
    WriteAll(P("bad.zip"), archive);
    // Form 0 goes from file to file, form 1 from memory to file, form 2 from memory to memory. All
    // three must report the same problem and offset.
    for (int form = 0; form < 3; ++form) {
      // Written again for each form, so that a change made by one form cannot be blamed on the
      // next.
      WriteAll(P("out"), "stale");
      try {
        if (form == 0) DecompressFileLZMA(P("bad.zip"), P("out"), c.maxLength);
        if (form == 1) DecompressFileLZMABytes(archive, P("out"), c.maxLength);
        if (form == 2) DecompressLZMABytes(archive, c.maxLength, "mem");
        ADD_FAILURE() << c.label << " form " << form << ": decoded";
      } catch (const PackArchiveError& e) {
        EXPECT_NE(e.problem().find(c.problem), std::string::npos) << c.label << ": " << e.what();
        if (c.offset != body) {
          EXPECT_EQ(e.offset(), c.offset) << c.label << ": " << e.what();
        } else {
          EXPECT_GE(e.offset(), kPackArchiveHeaderSize) << c.label << ": " << e.what();
          EXPECT_LE(e.offset(), archive.size()) << c.label << ": " << e.what();
        }
        EXPECT_NE(std::string(e.what()).find("offset " + std::to_string(e.offset())), std::string::npos) << e.what();
        // The name in the error depends on the form: the archive path, the output path with ".zip"
        // added when only bytes were given, or the name passed by the caller.
        const std::string named = form == 0 ? P("bad.zip") : form == 1 ? P("out") + ".zip" : "mem";
        EXPECT_EQ(e.file(), named) << c.label;
      }
      // Form 2 writes no file, so there is no earlier output to compare.
      if (form < 2) {
        EXPECT_EQ(ReadAll(P("out")), "stale") << c.label << " form " << form << ": the previous output was touched";
      }
      EXPECT_FALSE(fs::exists(P("out.part"))) << c.label;
    }
  }
}

TEST_F(PackArchiveTest, UnreadableInputNamesTheFile) {
  try {
    CompressFileLZMA(P("missing.txt"), P("x.zip"));
    ADD_FAILURE();
  } catch (const PackArchiveError& e) {
    EXPECT_EQ(e.file(), P("missing.txt"));
  }
  // A failed read must leave neither the archive nor its ".part" file behind.
  EXPECT_FALSE(fs::exists(P("x.zip")));
  EXPECT_FALSE(fs::exists(P("x.zip.part")));
  EXPECT_THROW(DecompressFileLZMA(P("missing.zip"), P("y")), PackArchiveError);
}

}  // namespace
}  // namespace lt
