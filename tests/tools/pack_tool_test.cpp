// The built lanthorn-pack executable, run as a build would run it: bundles built from real
// files and read back with the engine's reader, byte-identical rebuilds, pack archives that the
// system xz reads, and failures that name the file, exit with 1 and leave no output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/bundle/bundle.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::WriteAll;

// The strings are copies: the next Pack call overwrites the capture files they were read from.
struct Result {
  // The exit code, or -1 when the shell did not exit normally, which matches neither 0 nor 1.
  int status;
  std::string out, err;
};

// gtest builds a new fixture object for each test, so each one starts from the same five sources,
// and TearDown removes them together with the outputs.
class PackToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_packtool");
    fs::create_directories(dir_);
    WriteAll(dir_ / "src/lua/Main.lua", "print('main')\n");
    WriteAll(dir_ / "src/ui/Login/LoginPanel.tpl", R"({"name":"LoginPanel"})");
    // The explicit length takes the 8 signature bytes as they are; with 300 filler bytes the file
    // has 308, the size the bundle test expects back.
    WriteAll(dir_ / "src/image/icon_01.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, 'i'));
    WriteAll(dir_ / "src/sound/hit.wav", "RIFF....WAVE");
    WriteAll(dir_ / "src/scene/start.json", R"({"objects":[]})");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // `rel` must be relative: the `/` join would drop dir_ in favour of an absolute path.
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }

  // Runs lanthorn-pack with `args` (already quoted), stdout and stderr captured to files, so
  // neither is a terminal.
  Result Pack(const std::string& args) {
    const std::string cmd = std::string("'") + LANTHORN_BIN_DIR + "/lanthorn-pack' " + args + " > '" + P("stdout") +
                            "' 2> '" + P("stderr") + "' < /dev/null";
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadAll(P("stdout")), ReadAll(P("stderr"))};
  }
  // Quotes for the shell without escaping, so the path itself must hold no single quote.
  std::string Q(const std::string& rel) const { return "'" + P(rel) + "'"; }

  // Each path is followed by a space, so callers can append the next option directly.
  std::string SourceList(bool reversed = false) const {
    std::vector<std::string> files = {"src/lua/Main.lua", "src/ui/Login/LoginPanel.tpl", "src/image/icon_01.png",
                                      "src/sound/hit.wav", "src/scene/start.json"};
    if (reversed) std::reverse(files.begin(), files.end());
    std::string s;
    for (const auto& f : files) s += Q(f) + " ";
    return s;
  }

  fs::path dir_;
};

TEST_F(PackToolTest, BuildsABundleTheEngineReadsAndListsIt) {
  // With --root at src, the text and the scene are looked up below by their path relative to it,
  // while the template and the sound go by bare stem and the image by file name.
  Result r =
      Pack("bundle build " + Q("out/res.bundle") + " " + SourceList() + "--root " + Q("src") + " --kind .json=scene");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no progress when stderr is not a terminal";

  auto b = Bundle::OpenOrThrow(P("out/res.bundle"));
  EXPECT_EQ(b->LoadBytes("lua/Main.lua", AssetKind::Text), "print('main')\n");
  EXPECT_EQ(b->LoadBytes("LoginPanel", AssetKind::Template), R"({"name":"LoginPanel"})");
  EXPECT_EQ(b->LoadBytes("icon_01.png", AssetKind::Texture)->size(), 308u);
  EXPECT_EQ(b->LoadBytes("hit", AssetKind::Audio), "RIFF....WAVE");
  EXPECT_EQ(b->LoadBytes("scene/start.json", AssetKind::Scene), R"({"objects":[]})");

  Result l = Pack("bundle list " + Q("out/res.bundle"));
  ASSERT_EQ(l.status, 0) << l.err;
  std::string expected;
  // Built from the entries the engine read, in their order, so the listing must agree with the
  // reader on kind, size, offset and name.
  for (const auto& e : b->entries())
    expected += std::string(AssetKindName(e.kind)) + "\t" + std::to_string(e.size) + "\t" + std::to_string(e.offset) +
                "\t" + e.name + "\n";
  EXPECT_EQ(l.out, expected);
  // The comparison above holds for whatever kind the reader saw; this one makes sure the .json
  // rule took effect.
  EXPECT_NE(l.out.find("scene\t"), std::string::npos);
}

TEST_F(PackToolTest, RebuildsAreByteIdentical) {
  ASSERT_EQ(Pack("bundle build " + Q("one.bundle") + " " + SourceList() + "--root " + Q("src")).status, 0);
  // Other argument order, and the sources touched in between: same bytes.
  fs::last_write_time(P("src/lua/Main.lua"), fs::file_time_type::clock::now());
  ASSERT_EQ(Pack("bundle build " + Q("two.bundle") + " " + SourceList(true) + "--root " + Q("src")).status, 0);
  EXPECT_EQ(ReadAll(P("one.bundle")), ReadAll(P("two.bundle")));

  // The same input under two output names: the archive must hold nothing that varies between runs,
  // such as a time or its own name.
  ASSERT_EQ(Pack("lzma compress " + Q("one.bundle") + " " + Q("a.zip")).status, 0);
  ASSERT_EQ(Pack("lzma compress " + Q("one.bundle") + " " + Q("b.zip")).status, 0);
  EXPECT_EQ(ReadAll(P("a.zip")), ReadAll(P("b.zip")));
}

TEST_F(PackToolTest, LzmaRoundTripAndXzReadsTheArchive) {
  ASSERT_EQ(Pack("bundle build " + Q("res.bundle") + " " + SourceList() + "--root " + Q("src")).status, 0);
  Result c = Pack("lzma compress " + Q("res.bundle") + " " + Q("res.bundle.zip"));
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.err, "");
  Result d = Pack("lzma decompress " + Q("res.bundle.zip") + " " + Q("back.bundle"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(ReadAll(P("back.bundle")), ReadAll(P("res.bundle")));
  // xz is optional: without it the shell reports a nonzero status and this cross-check is left
  // out.
  if (std::system("xz --version > /dev/null 2>&1") == 0) {
    // --format=lzma selects the older .lzma container rather than .xz, and reading from stdin
    // keeps the .zip name out of play.
    ASSERT_EQ(std::system(("xz --format=lzma -dc < " + Q("res.bundle.zip") + " > " + Q("xz.bundle")).c_str()), 0);
    EXPECT_EQ(ReadAll(P("xz.bundle")), ReadAll(P("res.bundle")));
  }
}

TEST_F(PackToolTest, FailuresNameTheFileAndLeaveNoOutput) {
  // m.zip serves twice: cut short as the truncated archive, and whole as an existing file outside
  // the src root.
  ASSERT_EQ(Pack("lzma compress " + Q("src/lua/Main.lua") + " " + Q("m.zip")).status, 0);
  std::string archive = ReadAll(P("m.zip"));
  // Ten bytes are fewer than the 13 of an .lzma header, so reading must fail inside the header.
  WriteAll(P("short.zip"), archive.substr(0, 10));
  WriteAll(P("bad.bundle"), "LTBUNDLE but not really a bundle at all");

  struct Case {
    const char* label;
    std::string args;
    std::string mentions;  // in the error line
    std::string output;    // must not exist afterwards ("" for none)
  } cases[] = {
      {"missing source", "bundle build " + Q("x.bundle") + " " + Q("src/nope.lua"), P("src/nope.lua"), "x.bundle"},
      {"source outside root", "bundle build " + Q("x.bundle") + " " + Q("m.zip") + " --root " + Q("src"), P("m.zip"),
       "x.bundle"},
      {"bad kind rule", "bundle build " + Q("x.bundle") + " " + Q("src/lua/Main.lua") + " --kind .lua=song",
       ".lua=song", "x.bundle"},
      {"duplicate names", "bundle build " + Q("x.bundle") + " " + Q("src/lua/Main.lua") + " " + Q("src/lua/Main.lua"),
       "duplicate entry name", "x.bundle"},
      {"missing archive", "lzma decompress " + Q("none.zip") + " " + Q("y"), P("none.zip"), "y"},
      {"truncated archive", "lzma decompress " + Q("short.zip") + " " + Q("y"), P("short.zip") + "': truncated header",
       "y"},
      {"missing input", "lzma compress " + Q("none.txt") + " " + Q("z.zip"), P("none.txt"), "z.zip"},
      {"damaged bundle", "bundle list " + Q("bad.bundle"), P("bad.bundle"), ""},
  };
  for (const auto& c : cases) {
    Result r = Pack(c.args);
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_EQ(r.err.rfind("lanthorn-pack: error: ", 0), 0u) << c.label << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.label << ": " << r.err;
    // Exactly one newline means the whole error is a single line, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.label << ": " << r.err;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(P(c.output))) << c.label;
      // Neither the final name nor a ".part" beside it may remain, so a later build step cannot
      // take a partial file for a result.
      EXPECT_FALSE(fs::exists(P(c.output + ".part"))) << c.label;
    }
  }
  // The offset expected is the length of the cut archive, the point where the input runs out.
  Result t = Pack("lzma decompress " + Q("short.zip") + " " + Q("y"));
  EXPECT_NE(t.err.find("(offset 10)"), std::string::npos) << t.err;
  // A call without arguments only has to fail; its exit code is not pinned to 1.
  EXPECT_NE(Pack("").status, 0);
}

}  // namespace
}  // namespace lt
