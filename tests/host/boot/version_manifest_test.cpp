// The version manifests: parsing of the three documents and the unpack-name table, the
// comparison deciding where every file is read from, the forced-upgrade decision, the
// persistent manifest's bytes and its crash-safe replacement, hostile names and malformed
// documents, and the packer's real output for the example game.
#include "host/boot/version_manifest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>

#include "engine/core/log.h"
#include "engine/io/prefs.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt::test {
namespace {

namespace fs = std::filesystem;
using Item = HotResManager::Item;

// Each test works in its own temporary directory and starts from an empty `HotResManager`, whose
// catalogue, addresses and unpack names are static and would otherwise leak from one test into the
// next. Console output is captured, because a refused name or failed read has to leave an error
// line as well as a result.
class VersionManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_manifest");
    fs::create_directories(dir_);
    // The earlier sink is kept so that `TearDown` can put it back. The lambda captures `this`, so
    // it must not stay installed once the fixture is gone.
    saved_sink_ = Debug::SetConsoleSink([this](LogType t, std::string_view m) {
      // An error lands in both lists: `errors_` serves the checks on failures, while `lines_` also
      // holds the ordinary messages.
      if (t == LogType::Error) errors_.emplace_back(m);
      lines_.emplace_back(m);
    });
    HotResManager::Reset();
  }
  void TearDown() override {
    // Restored before anything else is torn down, so that lines logged by the following steps no
    // longer reach this fixture.
    Debug::SetConsoleSink(saved_sink_);
    HotResManager::Reset();
    fs::remove_all(dir_);
  }
  // Matches a substring of any error captured since the list was last cleared. Table-driven tests
  // clear `errors_` at the top of a round, or a line from an earlier case could satisfy a later
  // one.
  bool ErrorContains(const std::string& s) const {
    for (const auto& e : errors_)
      if (e.find(s) != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
  ConsoleSink saved_sink_;
  std::vector<std::string> errors_, lines_;
};

// ---- names and numbers ----

TEST_F(VersionManifestTest, FileNamesThatLeaveTheDirectoryAreUnsafe) {
  // Names are judged by component: ".." is refused as a whole component, so "a..b" passes while
  // "a/.." does not. Empty components rule out a leading, doubled or trailing slash. A backslash
  // is refused although it is an ordinary character on POSIX systems. The name with a NUL is built
  // with an explicit length of 3, since the plain literal would end at "a".
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"lua", true},
      {"image_logo.png", true},
      {"a..b", true},
      {"sub/file", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"a\\..\\b", false},
      {"..\\x", false},
      {std::string("a\0b", 3), false},
      {"a//b", false},
      {"a/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

// The whole text has to be one decimal number: surrounding spaces and a sign are accepted,
// trailing characters and hexadecimal are not. 2147483647 is the largest 32-bit value, and one
// more gives no value instead of wrapping to a negative one.
TEST_F(VersionManifestTest, DecimalReadings) {
  EXPECT_EQ(ParseInt32("12"), 12);
  EXPECT_EQ(ParseInt32(" -3 "), -3);
  EXPECT_EQ(ParseInt32("+7"), 7);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt32(""), std::nullopt);
  EXPECT_EQ(ParseInt32("1x"), std::nullopt);
  EXPECT_EQ(ParseInt32("0x10"), std::nullopt);
  EXPECT_EQ(ParseInt64("5000000000"), 5000000000LL);
}

// ---- remote manifest ----

constexpr const char* kRemote = R"(<?xml version="1.0" encoding="utf-8"?>
<root url="http://a/" url3="http://c/" downshowsize="2.5" needspace="123456789012" needram="x" ver="9">
  <file type="channel" name="other.app" ver="50" url="http://other"/>
  <file type="channel" name="com.test" ver="3" url="http://apk"/>
  <file type="lua" name="lua" ver="4" pack="0" zip="0" md5="m1" size="100"/>
  <x type="res" name="res" ver="2" zip="1" md5="m2" md5zip="z2" size="50" lday="3" pack="2"/>
  <file type="ui" name="ui_a"/>
</root>)";

// The root lists `url` and `url3` but no `url2`: the gap is skipped and the order kept. A number
// that does not parse, as in `needram="x"`, reads as 0 and does not fail the document.
TEST_F(VersionManifestTest, RemoteManifestRootChannelAndItems) {
  auto m = ParseRemoteManifest(kRemote, "com.test", "u");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->urls, (std::vector<std::string>{"http://a/", "http://c/"}));
  EXPECT_DOUBLE_EQ(m->downShowRate, 2.5);
  EXPECT_EQ(m->needSpace, 123456789012LL);
  EXPECT_EQ(m->needRam, 0);
  EXPECT_EQ(m->ver, 9);
  EXPECT_EQ(m->remoteMainVer, 3) << "only the application's own channel entry counts";
  EXPECT_EQ(m->remotePackUrl, "http://apk");
  // Five elements give three items, because channel entries feed `remoteMainVer` and
  // `remotePackUrl` and are not files of the catalogue.
  ASSERT_EQ(m->items.size(), 3u);
  const Item& lua = m->items[0].first;
  EXPECT_EQ(lua.name, "lua");
  EXPECT_EQ(lua.type, "lua");
  EXPECT_EQ(lua.ver, 4);
  EXPECT_EQ(lua.md5, "m1");
  EXPECT_EQ(lua.size, 100);
  // An item is paired with its `lday`, which is not part of `Item`; `ApplyRemoteManifest` needs it
  // to decide whether the pack is active.
  const auto& [res, lday] = m->items[1];
  EXPECT_EQ(res.name, "res") << "the element name is not looked at";
  EXPECT_EQ(res.pack, 2);
  EXPECT_EQ(res.zipType, 1);
  EXPECT_EQ(res.md5zip, "z2");
  EXPECT_EQ(lday, 3);
  // This entry carries only a type and a name, so its numbers fall back to 0 and its path and
  // states stay at None until the comparison sets them.
  const Item& ui = m->items[2].first;
  EXPECT_EQ(ui.ver, 0);
  EXPECT_EQ(ui.pack, 0);
  EXPECT_EQ(ui.zipType, 0);
  EXPECT_EQ(ui.size, 0);
  EXPECT_EQ(ui.path, ePath_None);
  EXPECT_EQ(ui.downStatus, eDownStatus_None);
  EXPECT_EQ(ui.zipStatus, eZipStatus_None);
}

// The rate has to be finite and above zero, otherwise it stays 1.0; "nan" and "inf" are in the
// table because a floating-point reader may accept them as numbers. An unreadable channel version
// gives 0, while an empty `url` does not stop version 7 from being taken.
TEST_F(VersionManifestTest, RemoteRootValuesThatDoNotParse) {
  struct Case {
    const char* root;
    double rate;
    int32_t ver;
    int32_t mainVer;
    std::string versionurl;
  } cases[] = {
      {R"(<root/>)", 1.0, 0, 0, ""},
      {R"(<root downshowsize="0" ver="v"/>)", 1.0, 0, 0, ""},
      {R"(<root downshowsize="-2"/>)", 1.0, 0, 0, ""},
      {R"(<root downshowsize="abc"/>)", 1.0, 0, 0, ""},
      {R"(<root downshowsize="nan"/>)", 1.0, 0, 0, ""},
      {R"(<root downshowsize="inf"/>)", 1.0, 0, 0, ""},
      {R"(<root versionurl="http://r/v.xml"><f type="channel" name="com.test" ver="2"/></root>)", 1.0, 0, 0,
       "http://r/v.xml"},
      {R"(<root><f type="channel" name="com.test" ver="x" url="u"/></root>)", 1.0, 0, 0, ""},
      {R"(<root><f type="channel" name="com.test" ver="7" url=""/></root>)", 1.0, 0, 7, ""},
  };
  for (const auto& c : cases) {
    auto m = ParseRemoteManifest(c.root, "com.test", "u");
    ASSERT_TRUE(m) << c.root;
    EXPECT_DOUBLE_EQ(m->downShowRate, c.rate) << c.root;
    EXPECT_EQ(m->ver, c.ver) << c.root;
    EXPECT_EQ(m->remoteMainVer, c.mainVer) << c.root;
    EXPECT_EQ(m->versionurl, c.versionurl) << c.root;
    EXPECT_TRUE(m->urls.empty()) << c.root;
  }
}

// A well-formed document with another root, and a declaration with no root at all, fail just as
// text that is not XML does. The caller gets no manifest, and the error line carries the source
// name passed as the last argument.
TEST_F(VersionManifestTest, MalformedManifestsAreFailedReadsWithAnErrorLine) {
  const char* bad[] = {"", "not xml", "<root><file name=\"a\"></root>", "<other/>", "<?xml version=\"1.0\"?>"};
  for (const char* b : bad) {
    errors_.clear();
    EXPECT_FALSE(ParseRemoteManifest(b, "com.test", "http://v/version.xml")) << b;
    EXPECT_TRUE(ErrorContains("http://v/version.xml")) << b;
    // Cleared again so that the next check sees only what the packaged parser logged, not the
    // remote parser's line for the same input.
    errors_.clear();
    EXPECT_FALSE(ParsePackagedManifest(b, "com.test", "version.xml")) << b;
    EXPECT_TRUE(ErrorContains("every file counts as not packaged")) << b;
  }
}

// A refused entry costs only itself: six entries go in, the document still parses and one item is
// left. The text is a raw string, so `a\b` holds a real backslash.
TEST_F(VersionManifestTest, HostileAndDuplicateNamesAreLeftOutOfTheRemoteManifest) {
  auto m = ParseRemoteManifest(R"(<root>
    <f type="a" name="../escape" ver="1"/>
    <f type="a" name="/abs" ver="1"/>
    <f type="a" name="a\b" ver="1"/>
    <f type="a" name="" ver="1"/>
    <f type="a" name="ok" ver="1"/>
    <f type="a" name="ok" ver="2"/>
  </root>)",
                               "com.test", "u");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->items.size(), 1u);
  // The first entry wins here, unlike in the packaged manifest, where the later version of a
  // repeated name replaces the earlier one.
  EXPECT_EQ(m->items[0].first.ver, 1) << "the first of two entries is kept";
  EXPECT_TRUE(ErrorContains("refused the file name \"../escape\""));
  EXPECT_TRUE(ErrorContains("refused the file name \"/abs\""));
  EXPECT_TRUE(ErrorContains("refused the file name \"a\\b\""));
  EXPECT_TRUE(ErrorContains("listed twice"));
}

TEST_F(VersionManifestTest, ApplyFillsTheCatalogueAndActivatesPacksByAge) {
  PlayerPrefs::Open((dir_ / "prefs.db").string());
  auto m = ParseRemoteManifest(R"(<root url="http://a/" url2="http://b/" downshowsize="2" ver="5">
    <f type="a" name="early" pack="3" lday="3"/>
    <f type="a" name="late" pack="4" lday="5"/>
    <f type="a" name="never" pack="5"/>
  </root>)",
                               "com.test", "u");
  ASSERT_TRUE(m);
  // Three whole days and a bit since the first start.
  const int64_t first = 133000000000000000LL;
  // A day is 864000000000 units, so one unit is 100 nanoseconds. The 5 extra units vanish in the
  // whole-day count, which gives 3.
  const int64_t now = first + 3 * 864000000000LL + 5;
  const int32_t days = DaysSinceFirstStart(std::to_string(first), now);
  EXPECT_EQ(days, 3);
  ApplyRemoteManifest(*m, days);
  EXPECT_EQ(HotResManager::urls, (std::vector<std::string>{"http://a/", "http://b/"}));
  EXPECT_DOUBLE_EQ(HotResManager::nDownloadShowRate, 2.0);
  EXPECT_EQ(HotResManager::items.size(), 3u);
  // A pack opens once the day count reaches its `lday`: 3 reaches 3 but not 5. Pack 5 has no
  // `lday` and stays closed, so a missing value does not mean "from day 0".
  EXPECT_TRUE(HotResManager::IsUsePack(3)) << "lday 3 reached on the fourth day";
  EXPECT_FALSE(HotResManager::IsUsePack(4));
  EXPECT_FALSE(HotResManager::IsUsePack(5));
  bool logged = false;
  for (const auto& l : lines_) logged |= l == "远程version版本=5";
  EXPECT_TRUE(logged);
  PlayerPrefs::Close();
}

// Days are counted whole and rounded down: one unit short of a day is 0, exactly a day is 1, ten
// and a half days are 10. An empty or unreadable start time, or one later than now, also gives 0,
// so the count does not go negative when the clock is set back.
TEST_F(VersionManifestTest, DayCount) {
  const int64_t day = 864000000000LL, t0 = 133000000000000000LL;
  EXPECT_EQ(DaysSinceFirstStart(std::to_string(t0), t0 + day - 1), 0);
  EXPECT_EQ(DaysSinceFirstStart(std::to_string(t0), t0 + day), 1);
  EXPECT_EQ(DaysSinceFirstStart(std::to_string(t0), t0 + 10 * day + day / 2), 10);
  EXPECT_EQ(DaysSinceFirstStart("", t0), 0);
  EXPECT_EQ(DaysSinceFirstStart("junk", t0), 0);
  EXPECT_EQ(DaysSinceFirstStart(std::to_string(t0 + day), t0), 0);
}

// ---- unpack-name table and packaged manifest ----

TEST_F(VersionManifestTest, AbcodeLines) {
  // The input mixes CRLF, LF and a lone CR as line ends and begins with a UTF-8 byte order mark,
  // which must be stripped or the first key would not equal "version.xml". Lines without exactly
  // two fields are skipped. An unsafe name on either side of the comma drops the pair.
  auto t = ParseAbcodes("\xEF\xBB\xBFversion.xml,v.bin\r\nlua,lua.bin\n\nno comma\na,b,c\rres.zip,r.z\n../x,y\nz,/abs");
  EXPECT_EQ(t, (std::map<std::string, std::string>{{"version.xml", "v.bin"}, {"lua", "lua.bin"}, {"res.zip", "r.z"}}));
  EXPECT_TRUE(ErrorContains("\"../x\""));
  EXPECT_TRUE(ErrorContains("\"/abs\""));
}

TEST_F(VersionManifestTest, PackagedManifestAndForcedUpgrade) {
  auto p = ParsePackagedManifest(R"(<root ver="1">
    <f type="channel" name="other" ver="1"/>
    <f type="channel" name="com.test" ver="3"/>
    <f type="lua" name="lua" ver="4" pack="0"/>
    <f type="x" name="p1" ver="9" pack="1"/>
    <f type="x" name="twice" ver="1"/>
    <f type="x" name="twice" ver="2"/>
    <f type="x" name="noattrs"/>
    <f type="x" name="../up" ver="2"/>
  </root>)",
                                 "com.test", "version.xml");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->appVer, 3);
  // Entry `p1` is listed with version 9 but stored as 0, because files of pack 1 do not count as
  // packaged; the comparison then finds them too old and looks elsewhere. An entry without a
  // version is 0 as well.
  EXPECT_EQ(p->items, (std::map<std::string, int32_t>{{"lua", 4}, {"p1", 0}, {"twice", 2}, {"noattrs", 0}}));
  EXPECT_TRUE(ErrorContains("\"../up\""));

  // The upgrade is forced only when the remote version is above the installed one: with 3
  // installed, 3 passes and 4 forces.
  struct Case {
    int32_t remote;
    bool force;
  } cases[] = {{0, false}, {2, false}, {3, false}, {4, true}};
  for (const auto& c : cases) EXPECT_EQ(NeedsForcedUpgrade(&*p, c.remote), c.force) << c.remote;
  // The manifest is passed as a pointer so that "none" can be expressed. Without a manifest, or
  // without a channel version in it, there is nothing to compare and even 100 does not force an
  // upgrade.
  EXPECT_FALSE(NeedsForcedUpgrade(nullptr, 100)) << "no packaged manifest";
  PackagedManifest noChannel;
  EXPECT_FALSE(NeedsForcedUpgrade(&noChannel, 100));
  auto bad = ParsePackagedManifest(R"(<root><f type="channel" name="com.test" ver="v"/></root>)", "com.test", "x");
  ASSERT_TRUE(bad);
  // An unreadable version leaves `appVer` empty, not 0. A 0 would be below any positive remote
  // version and would force an upgrade.
  EXPECT_FALSE(bad->appVer);
}

// ---- the comparison ----

struct CompareCase {
  const char* label;
  Item item;
  std::optional<int32_t> packagedVer;  // none: not in the packaged manifest
  std::optional<int32_t> persistentVer;
  // The unpacked flag in the persistent record. It takes effect only together with
  // `persistentVer`, since without that no record is written.
  std::optional<int32_t> zipDone;
  bool emulator;
  ePath path;
  eZipStatus zipStatus;
  // The expected lists: to be downloaded, unpacked before the hand-over, unpacked later, old
  // output to be deleted first, and whether the emulator notice is due.
  bool missing, atOnce, late, deleted, notice;
};

// Path and states keep their defaults, as after parsing. With the default size of 10, a case that
// lists its single file in a total must show exactly 10.
Item MakeItem(const char* name, int32_t ver, int32_t pack, int32_t zip, int32_t size = 10) {
  Item it;
  it.name = name;
  it.type = "t";
  it.ver = ver;
  it.pack = pack;
  it.zipType = zip;
  it.size = size;
  return it;
}

// A plain file is read from the package if the version there is at least the required one,
// otherwise from the persistent directory under the same test, otherwise it is downloaded. For
// required version 3, packaged 5 is used, packaged 2 with persistent 3 reads the persistent copy,
// and 2 with 2 is missing.
TEST_F(VersionManifestTest, ComparisonDecidesEveryFile) {
  // A current packaged archive points at the persistent directory before it is unpacked, since its
  // output will be there. Type 1 is unpacked at once and type 2 late, except on an emulator, where
  // type 2 is also done at once. A record marked done suppresses the unpacking even if it names
  // version 1 while 5 is required.
  const CompareCase cases[] = {
      {"packaged equal, plain",
       MakeItem("f", 3, 0, 0),
       3,
       1,
       {},
       false,
       ePath_Packaged,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"packaged newer",
       MakeItem("f", 3, 0, 0),
       5,
       {},
       {},
       false,
       ePath_Packaged,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"packaged older, persistent current",
       MakeItem("f", 3, 0, 0),
       2,
       3,
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"packaged older, persistent older",
       MakeItem("f", 3, 0, 0),
       2,
       2,
       {},
       false,
       ePath_None,
       eZipStatus_None,
       true,
       false,
       false,
       false,
       false},
      {"not packaged, persistent newer",
       MakeItem("f", 3, 0, 0),
       {},
       4,
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"missing everywhere",
       MakeItem("f", 3, 0, 0),
       {},
       {},
       {},
       false,
       ePath_None,
       eZipStatus_None,
       true,
       false,
       false,
       false,
       false},
      {"pack 1 packaged still fetched",
       MakeItem("f", 1, 1, 0),
       1,
       {},
       {},
       false,
       ePath_None,
       eZipStatus_None,
       true,
       false,
       false,
       false,
       false},
      {"pack 1 persistent current",
       MakeItem("f", 1, 1, 0),
       1,
       1,
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"zip 1 at once",
       MakeItem("f", 1, 0, 1),
       1,
       {},
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       true,
       false,
       true,
       false},
      {"zip 1 already unpacked, any version", MakeItem("f", 5, 0, 1), 5, 1, 1, false, ePath_PersistantDataPath,
       eZipStatus_None, false, false, false, false, false},
      {"zip 1 recorded not done", MakeItem("f", 1, 0, 1), 1, 1, 0, false, ePath_PersistantDataPath, eZipStatus_None,
       false, true, false, true, false},
      {"zip 2 late",
       MakeItem("f", 1, 0, 2),
       1,
       {},
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_Wait,
       false,
       false,
       true,
       true,
       false},
      {"zip 2 on an emulator at once",
       MakeItem("f", 1, 0, 2),
       1,
       {},
       {},
       true,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       true,
       false,
       true,
       true},
      {"zip 1 on an emulator no notice",
       MakeItem("f", 1, 0, 1),
       1,
       {},
       {},
       true,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       true,
       false,
       true,
       false},
      {"zip 2 packaged older falls to persistent",
       MakeItem("f", 2, 0, 2),
       1,
       2,
       {},
       false,
       ePath_PersistantDataPath,
       eZipStatus_None,
       false,
       false,
       false,
       false,
       false},
      {"zip 2 packaged older and missing",
       MakeItem("f", 2, 0, 2),
       1,
       {},
       {},
       false,
       ePath_None,
       eZipStatus_None,
       true,
       false,
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<std::string, Item> items{{"f", c.item}};
    PackagedManifest pk;
    // Mirrors what `ParsePackagedManifest` stores for pack 1. With the real version 1 in its
    // place, the case "pack 1 packaged still fetched" would find the file packaged.
    if (c.packagedVer) pk.items["f"] = c.item.pack == 1 ? 0 : *c.packagedVer;
    PersistentManifest ps;
    if (c.persistentVer) {
      Item rec = c.item;
      rec.ver = *c.persistentVer;
      // `SaveVersion` derives the saved flag from the unpack state, so the wanted flag has to be
      // set through `zipStatus`. A case without `zipDone` is recorded as not done.
      rec.zipStatus = c.zipDone.value_or(0) ? eZipStatus_Finish : eZipStatus_None;
      ASSERT_TRUE(ps.SaveVersion("f", rec));
    }
    // `CompareVersions` writes path and unpack state into `items` and returns only the lists and
    // totals, so both have to be checked. The map is built afresh for each case.
    CompareResult r = CompareVersions(items, &pk, ps, c.emulator, [](int) { return true; });
    const Item& it = items["f"];
    EXPECT_EQ(it.path, c.path);
    EXPECT_EQ(it.zipStatus, c.zipStatus);
    EXPECT_EQ(r.files_total, c.missing ? 1 : 0);
    EXPECT_EQ(r.files_totalSize, c.missing ? 10 : 0);
    EXPECT_EQ(r.atOnce.size(), c.atOnce ? 1u : 0u);
    EXPECT_EQ(r.atOnceSize, c.atOnce ? 10 : 0);
    EXPECT_EQ(r.late.size(), c.late ? 1u : 0u);
    EXPECT_EQ(r.lateSize, c.late ? 10 : 0);
    // The second half of a late entry is its order, taken from the zip type; `LateUnzipNames`
    // sorts by it.
    if (c.late) {
      EXPECT_EQ(r.late[0].second, c.item.zipType);
    }
    // Deletion goes with unpacking: in this table a file is listed here exactly when it is also in
    // `atOnce` or `late`.
    EXPECT_EQ(r.toDelete.size(), c.deleted ? 1u : 0u);
    // The notice belongs to late archives that the emulator moves forward. A type 1 archive is
    // unpacked at once anyway and raises none.
    EXPECT_EQ(r.emulatorNotice, c.notice);
  }
}

TEST_F(VersionManifestTest, ComparisonSkipsInactivePacksAndWorksWithoutPackagedManifest) {
  // The sizes 5, 7 and 11 differ so that the total shows which files were counted: 12 can only be
  // `a` plus `b`.
  std::map<std::string, Item> items{
      {"a", MakeItem("a", 1, 0, 0, 5)}, {"b", MakeItem("b", 1, 2, 0, 7)}, {"c", MakeItem("c", 1, 3, 0, 11)}};
  PersistentManifest ps;
  auto active = [](int p) { return p != 3; };
  // A null packaged manifest means that nothing is packaged, so both active files are missing.
  CompareResult r = CompareVersions(items, nullptr, ps, false, active);
  EXPECT_EQ(r.files_total, 2);
  EXPECT_EQ(r.files_totalSize, 12);
  EXPECT_EQ(items["c"].path, ePath_None);
  // `c` has no path either, but its pack is inactive, so it must not be queued for download.
  EXPECT_EQ(ItemsToDownload(items, active), (std::vector<std::string>{"a", "b"}));
  items["c"].path = ePath_NotFound;  // untouched by the comparison: an inactive pack keeps what it had
  CompareVersions(items, nullptr, ps, false, active);
  EXPECT_EQ(items["c"].path, ePath_NotFound);
}

TEST_F(VersionManifestTest, LateListIsAppendedHighestOrderFirst) {
  // Equal orders keep their input order: `b` before `d`, `a` before `e`. The lowest order ends up
  // last because the list is used up from its end: in the update chain test `ui_login` (2) goes
  // first and `sound_hit` (3) remains.
  EXPECT_EQ(LateUnzipNames({{"a", 2}, {"b", 5}, {"c", 3}, {"d", 5}, {"e", 2}}),
            (std::vector<std::string>{"b", "d", "c", "a", "e"}));
}

// ---- persistent manifest ----

TEST_F(VersionManifestTest, SaveVersionWritesTheseBytes) {
  // The exact text matters because later starts read this file back. The flag `zipDone` is 1 only
  // for the state Finish, and an updated entry keeps its place among the elements.
  PersistentManifest m;
  EXPECT_EQ(m.Serialize(), "<root />\n") << "fresh: just the root, no declaration";
  Item a = MakeItem("lua", 4, 0, 0);
  a.md5 = "abc";
  ASSERT_TRUE(m.SaveVersion("lua", a));
  Item b = MakeItem("res", 2, 1, 1);
  b.zipStatus = eZipStatus_Finish;
  ASSERT_TRUE(m.SaveVersion("res", b));
  a.ver = 5;
  // Not a real checksum: the characters are there to show that attribute values are escaped on
  // writing and come back unchanged after a load.
  a.md5 = "a&\"<";
  ASSERT_TRUE(m.SaveVersion("lua", a));  // updated in place, order kept
  const std::string expected =
      "<root>\n"
      "  <file name=\"lua\" ver=\"5\" md5=\"a&amp;&quot;&lt;\" pack=\"0\" zipDone=\"0\" />\n"
      "  <file name=\"res\" ver=\"2\" md5=\"\" pack=\"1\" zipDone=\"1\" />\n"
      "</root>\n";
  EXPECT_EQ(m.Serialize(), expected);
  ASSERT_TRUE(m.Write(dir_.string(), "version.xml"));
  EXPECT_EQ(ReadAll(dir_ / "version.xml"), expected);
  // The document is written to this aside file and renamed over the target, so a successful write
  // leaves none behind.
  EXPECT_FALSE(fs::exists(dir_ / "version.xml.tmp"));

  // Read back: the versions, the zip states and the elements for later updates.
  PersistentManifest back = PersistentManifest::Load(dir_.string(), "version.xml");
  EXPECT_FALSE(back.setAside());
  EXPECT_EQ(back.versions(), (std::map<std::string, int32_t>{{"lua", 5}, {"res", 2}}));
  EXPECT_EQ(back.zipDone(), (std::map<std::string, int32_t>{{"lua", 0}, {"res", 1}}));
  // Saving overwrites the flag in both directions: an archive recorded as done goes back to 0 when
  // its state is no longer Finish.
  b.zipStatus = eZipStatus_None;
  ASSERT_TRUE(back.SaveVersion("res", b));
  EXPECT_EQ(back.Serialize(),
            "<root>\n"
            "  <file name=\"lua\" ver=\"5\" md5=\"a&amp;&quot;&lt;\" pack=\"0\" zipDone=\"0\" />\n"
            "  <file name=\"res\" ver=\"2\" md5=\"\" pack=\"1\" zipDone=\"0\" />\n"
            "</root>\n");
}

TEST_F(VersionManifestTest, LoadKeepsADeclarationAndReadsMissingAttributes) {
  WriteAll(dir_ / "version.xml",
           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><file name=\"a\" ver=\"3\"/><file name=\"b\"/>"
           "<file name=\"../c\" ver=\"1\"/></root>");
  PersistentManifest m = PersistentManifest::Load(dir_.string(), "version.xml");
  // `b` has no version and therefore counts as not recorded, not as version 0. `a` lacks only the
  // flag, which reads as not unpacked.
  EXPECT_EQ(m.versions(), (std::map<std::string, int32_t>{{"a", 3}}));
  EXPECT_EQ(m.zipDone(), (std::map<std::string, int32_t>{{"a", 0}}));
  EXPECT_TRUE(ErrorContains("\"../c\""));
  EXPECT_TRUE(ErrorContains("\"b\" has no version"));
  Item b = MakeItem("b", 1, 0, 0);
  ASSERT_TRUE(m.SaveVersion("b", b));  // updates the element already there
  const std::string s = m.Serialize();
  // `rfind` with position 0 is a starts-with test: the declaration must still open the document
  // after an update.
  EXPECT_EQ(s.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << s;
  EXPECT_NE(s.find("<file name=\"b\" ver=\"1\" md5=\"\" pack=\"0\" zipDone=\"0\" />"), std::string::npos) << s;
  // The refused element had no `md5` in the input, so this text could only appear if an update had
  // touched it.
  EXPECT_EQ(s.find("../c\" ver=\"1\" md5"), std::string::npos) << s;
}

TEST_F(VersionManifestTest, MissingEmptyAndBrokenPersistentManifests) {
  PersistentManifest none = PersistentManifest::Load(dir_.string(), "version.xml");
  EXPECT_TRUE(none.versions().empty());
  EXPECT_EQ(none.Serialize(), "<root />\n");
  WriteAll(dir_ / "version.xml", "");
  EXPECT_EQ(PersistentManifest::Load(dir_.string(), "version.xml").Serialize(), "<root />\n");
  // A missing or empty file is an ordinary fresh start here and logs nothing, whereas the remote
  // and packaged parsers treat empty input as an error.
  EXPECT_TRUE(errors_.empty());

  // The last input is well-formed XML with the wrong root; it is set aside like the unreadable
  // ones.
  for (const char* broken : {"<root><file name=\"a\" ver=\"1\">", "garbage", "<notroot/>"}) {
    SCOPED_TRACE(broken);
    errors_.clear();
    // Written again in each round, because loading renames a broken file away. The copy from the
    // round before is replaced, which the content check below confirms.
    WriteAll(dir_ / "version.xml", broken);
    PersistentManifest m = PersistentManifest::Load(dir_.string(), "version.xml");
    EXPECT_TRUE(m.setAside());
    EXPECT_TRUE(m.versions().empty()) << "every file counts as missing";
    EXPECT_EQ(m.Serialize(), "<root />\n");
    EXPECT_FALSE(fs::exists(dir_ / "version.xml"));
    EXPECT_EQ(ReadAll(dir_ / "version.xml.broken"), broken) << "kept for inspection";
    EXPECT_TRUE(ErrorContains("set aside as version.xml.broken"));
  }
}

TEST_F(VersionManifestTest, AnInterruptedWriteLeavesThePreviousFile) {
  PersistentManifest m;
  ASSERT_TRUE(m.SaveVersion("a", MakeItem("a", 1, 0, 0)));
  ASSERT_TRUE(m.Write(dir_.string(), "version.xml"));
  const std::string before = ReadAll(dir_ / "version.xml");
  // A crash after the aside file was (partly) written but before the rename: the next start
  // reads the previous file, and the next write replaces the stale aside file.
  WriteAll(dir_ / "version.xml.tmp", "<root><file name=\"a\" ver=");
  // Loading reads only the real name and ignores the aside file, so the half-written text cannot
  // be mistaken for a manifest.
  PersistentManifest again = PersistentManifest::Load(dir_.string(), "version.xml");
  EXPECT_EQ(again.versions(), (std::map<std::string, int32_t>{{"a", 1}}));
  EXPECT_EQ(ReadAll(dir_ / "version.xml"), before);
  ASSERT_TRUE(again.SaveVersion("b", MakeItem("b", 2, 0, 0)));
  ASSERT_TRUE(again.Write(dir_.string(), "version.xml"));
  EXPECT_EQ(PersistentManifest::Load(dir_.string(), "version.xml").versions(),
            (std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(fs::exists(dir_ / "version.xml.tmp"));

  // A write that cannot happen (the directory is gone) reports failure and leaves nothing.
  EXPECT_FALSE(again.Write((dir_ / "gone").string(), "version.xml"));
  EXPECT_TRUE(ErrorContains("could not be written"));
}

TEST_F(VersionManifestTest, HostileNamesAreNeverWrittenReadOrDeleted) {
  fs::create_directories(dir_ / "p");
  // Placed beside `p`, so "../victim" resolved from there would reach it. Its content is checked
  // after the loop.
  WriteAll(dir_ / "victim", "keep");
  const std::string names[] = {"../victim", "/tmp/x", "a\\b", std::string("a\0b", 3), "..", ""};
  for (const auto& n : names) {
    errors_.clear();
    PersistentManifest m;
    // The item's own name is harmless, so the refusal has to come from the name passed as the
    // first argument.
    EXPECT_FALSE(m.SaveVersion(n, MakeItem("x", 1, 0, 0)));
    EXPECT_EQ(m.Serialize(), "<root />\n");
    EXPECT_FALSE(RemovePersistentFile((dir_ / "p").string(), n));
    EXPECT_FALSE(m.Write((dir_ / "p").string(), n));
    EXPECT_TRUE(ErrorContains("refused the file name")) << n;
  }
  EXPECT_EQ(ReadAll(dir_ / "victim"), "keep");
  // Removing a file that does not exist succeeds, since the wanted state is already reached; false
  // is returned for a refused name.
  EXPECT_TRUE(RemovePersistentFile((dir_ / "p").string(), "never_was"));
  WriteAll(dir_ / "p" / "stale", "x");
  EXPECT_TRUE(RemovePersistentFile((dir_ / "p").string(), "stale"));
  EXPECT_FALSE(fs::exists(dir_ / "p" / "stale"));
}

// ---- names the host keeps for itself ----

TEST_F(VersionManifestTest, TheHostsOwnNamesAndOverlongNamesAreNoCatalogueNames) {
  const std::string fits(246, 'n');  // 246 + ".download" = 255 bytes
  // The host's own names are reserved at the top level and regardless of case, so "Version.XML" is
  // refused but "sub/version.xml" accepted. Suffixes of its working files are refused at any
  // depth, yet a bare ".part" is a valid name. The length limit counts per component: a name of
  // 247 bytes would reach 256 with the suffix, while "sub/" in front of 246 is fine.
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"version.xml", false},
      {"version.xml.tmp", false},
      {"version.xml.broken", false},
      {"Version.XML", false},
      {"prefs.db", false},
      {"prefs.db-journal", false},
      {"prefs.db-wal", false},
      {"prefs.db-shm", false},
      {"prefs.db.broken", false},
      {"Log.html", false},
      {"hotDownload", false},
      {"hotDownload/icons/a.png", false},
      {"lua.download", false},
      {"res.part", false},
      {"sub/x.tmp", false},
      {"ui_a.broken", false},
      {fits + "x", false},
      {std::string(256, 'd') + "/f", false},
      {fits, true},
      {"sub/version.xml", true},
      {"version.xmlx", true},
      {"prefs.dbx", true},
      {"hotDownloads", true},
      {"download", true},
      {".part", true},
      {"ui_a b#c%d?e", true},
      {"sub/" + fits, true},
  };
  // The names share one document, so this also shows that the refused ones do not disturb their
  // accepted neighbours.
  std::string xml = "<root>";
  for (const Case& c : cases) xml += "<f type=\"ui\" name=\"" + c.name + "\" ver=\"1\" md5=\"abc\"/>";
  xml += "</root>";
  auto m = ParseRemoteManifest(xml, "com.test", "http://v/version.xml");
  ASSERT_TRUE(m);
  std::set<std::string> kept;
  for (const auto& [it, lday] : m->items) kept.insert(it.name);

  // The same names in a persistent manifest (an earlier build may have recorded them) and
  // through SaveVersion: refused alike, never written.
  WriteAll(dir_ / "version.xml", xml);
  PersistentManifest persistent = PersistentManifest::Load(dir_.string(), "version.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept.count(c.name), c.accepted ? 1u : 0u);
    EXPECT_EQ(persistent.versions().count(c.name), c.accepted ? 1u : 0u);
    PersistentManifest fresh;
    EXPECT_EQ(fresh.SaveVersion(c.name, MakeItem("x", 1, 0, 0)), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(fresh.Serialize(), "<root />\n");
      EXPECT_TRUE(ErrorContains("refused the file name \"" + c.name + "\""));
    }
  }
  // The message gives the reason and the source, here for a companion file of the preferences
  // database and not only for the database itself.
  EXPECT_TRUE(
      ErrorContains("http://v/version.xml: refused the file name \"prefs.db-wal\": it is reserved for the "
                    "preferences database"));
  EXPECT_TRUE(ErrorContains("refused the file name \"" + fits + "x\": it is too long"));
}

// ---- limits on what a manifest may be ----

std::string Nested(size_t depth) {
  // Builds `depth` elements inside each other below the root, and the root counts as a level too.
  // With a limit of 8, `Nested(8)` has nine levels and is refused, while `Nested(7)` is the
  // deepest accepted.
  std::string s = "<root>";
  for (size_t i = 0; i < depth; ++i) s += "<file name=\"d\" ver=\"1\">";
  for (size_t i = 0; i < depth; ++i) s += "</file>";
  return s + "</root>";
}

std::string Flat(size_t elements) {
  std::string s = "<root>";
  // An element takes 4 bytes and the root tags 13, so this reservation covers the whole text and
  // half a million appends cause no reallocation.
  s.reserve(elements * 5 + 16);
  for (size_t i = 0; i < elements; ++i) s += "<f/>";
  return s + "</root>";
}

TEST_F(VersionManifestTest, DocumentsBeyondTheLimitsAreRefusedNamingTheFile) {
  // The row "too many tags before parsing" is not valid XML, yet the error must name the element
  // count, so the tags are counted in the raw text first. It uses twice the limit because an
  // element may have an opening and a closing tag. In "too large" the padding alone is exactly the
  // limit, and the root tags push it over.
  struct Case {
    const char* label;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"60 000 levels", Nested(60000), "nested more than 8 deep"},
      {"one level too deep", Nested(kManifestMaxDepth), "nested more than 8 deep"},
      {"too many elements", Flat(kManifestMaxElements), "more than 500000 elements"},
      {"too many tags before parsing", std::string("<root>") + std::string(2 * kManifestMaxElements + 20, '<'),
       "more than 500000 elements"},
      {"too large", "<root>" + std::string(kManifestMaxBytes, ' ') + "</root>", "more than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    errors_.clear();
    EXPECT_FALSE(ParseRemoteManifest(c.bytes, "com.test", "http://v/version.xml"));
    EXPECT_TRUE(ErrorContains("http://v/version.xml")) << "the remote manifest is named";
    EXPECT_TRUE(ErrorContains(c.why));
    EXPECT_FALSE(ParsePackagedManifest(c.bytes, "com.test", "file:///p/version.xml"));
    EXPECT_TRUE(ErrorContains("file:///p/version.xml"));

    // The persistent one is set aside and a fresh one started: the next write is small.
    WriteAll(dir_ / "version.xml", c.bytes);
    PersistentManifest m = PersistentManifest::Load(dir_.string(), "version.xml");
    EXPECT_TRUE(m.setAside());
    EXPECT_TRUE(ErrorContains("persistentDataPath/version.xml cannot be parsed"));
    EXPECT_EQ(m.Serialize(), "<root />\n");
    // The file is kept whole under the new name even when it is over the size limit; only its size
    // is compared.
    EXPECT_EQ(fs::file_size(dir_ / "version.xml.broken"), c.bytes.size());
  }
  // Within the limits: the deepest and the largest accepted shapes still parse.
  EXPECT_TRUE(ParseRemoteManifest(Nested(kManifestMaxDepth - 1), "com.test", "u"));
  // The root counts as an element, so one less than the limit below it is the largest accepted
  // document.
  EXPECT_TRUE(ParseRemoteManifest(Flat(kManifestMaxElements - 1), "com.test", "u"));
}

// ---- a manifest write that fails ----

ssize_t FullDevice(int, const void*, size_t) {
  // Behaves like a failing `write` call: -1 with the reason in `errno`, from which the text in the
  // error line comes.
  errno = ENOSPC;
  return -1;
}
// Reports success without writing a byte. A loop that simply tried again would never end, so the
// writer has to treat this as a failure; the test expects the message of a full device.
ssize_t NoProgress(int, const void*, size_t) { return 0; }
// Writes a few bytes at a time, then the device is full.
ssize_t ShortThenFull(int fd, const void* data, size_t n) {
  // Kept across calls, because the writer calls again for the rest of the data. With 7 bytes a
  // call the total goes 7, 14, 21, and the fourth call fails.
  static thread_local size_t total = 0;
  if (total >= 20) {
    // Reset on failure so that a later use of this function starts counting from zero.
    total = 0;
    errno = ENOSPC;
    return -1;
  }
  // Really writes to the descriptor, so a partial aside file exists on disk and the failed write
  // has to clean it up.
  const ssize_t w = ::write(fd, data, std::min<size_t>(n, 7));
  if (w > 0) total += static_cast<size_t>(w);
  return w;
}

TEST_F(VersionManifestTest, AWriteThatFailsLeavesThePreviousManifestInPlace) {
  PersistentManifest old;
  ASSERT_TRUE(old.SaveVersion("lua", MakeItem("lua", 1, 0, 0)));
  ASSERT_TRUE(old.Write(dir_.string(), "version.xml"));
  const std::string before = ReadAll(dir_ / "version.xml");

  struct Case {
    const char* label;
    // Null leaves the write function alone; the memory case makes its fault through the second
    // hook instead.
    ssize_t (*write)(int, const void*, size_t);
    bool outOfMemory;
    const char* why;
  } cases[] = {
      {"full device", FullDevice, false, "No space left on device"},
      {"write without progress", NoProgress, false, "No space left on device"},
      {"short writes, then full", ShortThenFull, false, "No space left on device"},
      {"out of memory", nullptr, true, "out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    errors_.clear();
    // Loaded again in each round, so a failed write that had damaged the file would also show up
    // in the next case.
    PersistentManifest m = PersistentManifest::Load(dir_.string(), "version.xml");
    ASSERT_TRUE(m.SaveVersion("res", MakeItem("res", 2, 0, 1)));
    // The second hook throws `std::bad_alloc` inside `Write`, which must turn it into a false
    // result and an error line instead of letting it escape. Both branches name `std::function`
    // because the conditional operator needs a common type.
    PersistentManifest::SetWriteFaultsForTest(
        c.write, c.outOfMemory ? std::function<void()>([] { throw std::bad_alloc(); }) : std::function<void()>());
    const bool wrote = m.Write(dir_.string(), "version.xml");
    // The hooks are static, so they are removed before the checks; a hook left installed would
    // make later writes fail too.
    PersistentManifest::SetWriteFaultsForTest(nullptr);
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(ErrorContains("persistentDataPath/version.xml could not be written"));
    EXPECT_TRUE(ErrorContains(c.why));
    EXPECT_EQ(ReadAll(dir_ / "version.xml"), before) << "the previous manifest stays whole";
    EXPECT_FALSE(fs::exists(dir_ / "version.xml.tmp"));
    // The next start reads the previous manifest, as after a kill before the save point.
    EXPECT_EQ(PersistentManifest::Load(dir_.string(), "version.xml").versions(),
              (std::map<std::string, int32_t>{{"lua", 1}}));
  }
  // With the faults gone the same document is written.
  PersistentManifest m = PersistentManifest::Load(dir_.string(), "version.xml");
  ASSERT_TRUE(m.SaveVersion("res", MakeItem("res", 2, 0, 1)));
  EXPECT_TRUE(m.Write(dir_.string(), "version.xml"));
  EXPECT_EQ(PersistentManifest::Load(dir_.string(), "version.xml").versions().size(), 2u);
}

// ---- the packer's real output ----

#if defined(LANTHORN_EXAMPLE_PACKAGED) && defined(LANTHORN_EXAMPLE_SERVER)
TEST_F(VersionManifestTest, ExampleContentFromAFreshInstall) {
  const fs::path packagedDir = LANTHORN_EXAMPLE_PACKAGED, serverDir = LANTHORN_EXAMPLE_SERVER;
  auto remote = ParseRemoteManifest(ReadAll(serverDir / "version.xml"), "com.lanthorn.example", "server");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->urls.size(), 1u);
  EXPECT_EQ(remote->remoteMainVer, 1);
  // Has to come first: the packaged manifest is itself stored under a translated name, and
  // `DecodePackagedFileName` looks it up in this table.
  HotResManager::abcodes = ParseAbcodes(ReadAll(packagedDir / "abcode.txt"));
  EXPECT_EQ(HotResManager::DecodePackagedFileName("lua"), "lua.bin");
  auto packaged = ParsePackagedManifest(ReadAll(packagedDir / HotResManager::DecodePackagedFileName("version.xml")),
                                        "com.lanthorn.example", "packaged");
  ASSERT_TRUE(packaged);
  EXPECT_FALSE(NeedsForcedUpgrade(&*packaged, remote->remoteMainVer)) << "installed version equals the required one";
  EXPECT_TRUE(NeedsForcedUpgrade(&*packaged, remote->remoteMainVer + 1));

  // Fills the static catalogue that `CompareVersions` then annotates. The day count is 0, as on a
  // first start.
  ApplyRemoteManifest(*remote, 0);
  PersistentManifest ps = PersistentManifest::Load(dir_.string(), "version.xml");
  CompareResult r = CompareVersions(HotResManager::items, &*packaged, ps, false, [](int p) { return p <= 1; });
  EXPECT_EQ(r.files_total, 0) << "everything is packaged";
  EXPECT_EQ(HotResManager::items["lua"].path, ePath_Packaged);
  EXPECT_EQ(HotResManager::items["image_logo.png"].path, ePath_Packaged);
  EXPECT_EQ(r.atOnce, (std::vector<std::string>{"res"}));
  // Highest order first, so `ui_login` stands last and is the first to be unpacked.
  EXPECT_EQ(LateUnzipNames(r.late), (std::vector<std::string>{"sound_hit", "ui_login"}));
  for (const auto& [name, item] : HotResManager::items) {
    if (item.zipType == 0) continue;
    // The path already names the place where the output will be, although nothing has been
    // unpacked at this point.
    EXPECT_EQ(item.path, ePath_PersistantDataPath) << name;
    EXPECT_TRUE(fs::exists(packagedDir / HotResManager::DecodePackagedFileName(name + ".zip"))) << name;
  }

  // After unpacking, a second start finds every archive done.
  for (const std::string& n : r.atOnce) {
    // A copy: the finished state goes only into the persistent manifest, and the catalogue entry
    // is left as the comparison set it.
    Item it = HotResManager::items[n];
    it.zipStatus = eZipStatus_Finish;
    ASSERT_TRUE(ps.SaveVersion(n, it));
  }
  for (const auto& [n, order] : r.late) {
    Item it = HotResManager::items[n];
    it.zipStatus = eZipStatus_Finish;
    ASSERT_TRUE(ps.SaveVersion(n, it));
  }
  ASSERT_TRUE(ps.Write(dir_.string(), "version.xml"));
  // Imitates a new process: paths and states from the first comparison must not influence the
  // second. The unpack names are left in place.
  HotResManager::items.clear();
  HotResManager::urls.clear();
  ApplyRemoteManifest(*remote, 0);
  PersistentManifest ps2 = PersistentManifest::Load(dir_.string(), "version.xml");
  CompareResult r2 = CompareVersions(HotResManager::items, &*packaged, ps2, false, [](int p) { return p <= 1; });
  // The records now say `zipDone="1"`, so no archive is queued again, and without unpacking there
  // is no old output to delete.
  EXPECT_TRUE(r2.atOnce.empty());
  EXPECT_TRUE(r2.late.empty());
  EXPECT_TRUE(r2.toDelete.empty());
  EXPECT_EQ(r2.files_total, 0);
}
#endif

}  // namespace
}  // namespace lt::test
