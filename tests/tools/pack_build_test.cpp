// `lanthorn-pack build`, run as a build runs it, on a small content folder made here: the files
// of both output folders, both version.xml documents field by field and to the byte, MD5 values
// against OpenSSL over the written files, archives that the host's reader unpacks, byte-identical
// rebuilds, and bad manifests or sources that name the file and leave the earlier output alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "engine/bundle/bundle.h"
#include "engine/core/md5.h"
#include "host/boot/pack_archive.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::WriteAll;

std::string Md5(const std::string& bytes) { return Md5Hex(bytes); }

// Every file of a folder (relative name -> bytes).
std::map<std::string, std::string> Tree(const fs::path& dir) {
  // Keys come out sorted, which makes two trees comparable with == whatever order the directory
  // iterator visits. Folders themselves are not recorded, so an empty subfolder goes unnoticed.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().lexically_relative(dir).generic_string()] = ReadAll(e.path());
  return out;
}

// The names follow the map's byte order, so the lists they are compared with must be sorted the
// same way.
std::vector<std::string> Names(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> out;
  for (const auto& [k, v] : tree) out.push_back(k);
  return out;
}

// The attributes of an element, in document order.
std::vector<std::pair<std::string, std::string>> Attrs(const pugi::xml_node& n) {
  // A vector of pairs keeps order and repeats, so comparing two lists also checks the order in
  // which attributes were written.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto a : n.attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

using AttrList = std::vector<std::pair<std::string, std::string>>;

// The five bundles differ so that each attribute rule shows up: "late": 2 is written as zip 2, a
// missing ver becomes 1, and a missing type is the name up to the underscore, as in ui for
// ui_login. They are listed out of name order on purpose of comparison, since the output is
// expected sorted. Several tests edit this text by searching for exact substrings, so a change in
// spacing or in the order of bundles can break them.
constexpr const char* kManifest = R"({
  "ver": 3,
  "app": {"name": "com.from.manifest", "ver": 2},
  "needspace": 123456789012, "needram": 2048, "downshowsize": 2.5,
  "bundles": [
    {"name": "ui_login", "late": 2, "stored": "u1",
     "files": [{"path": "ui/Login/LoginPanel.tpl", "name": "LoginPanel"}]},
    {"name": "lua", "files": [{"path": "lua/*.lua", "stripExtension": true}]},
    {"name": "res", "zip": 1, "type": "misc",
     "files": [{"path": "res/**/*", "root": "res", "prefix": "assets/temp/res/"}]},
    {"name": "sound_extra", "pack": 2, "lday": 3, "ver": 4, "files": ["sound/extra.wav"]},
    {"name": "pb", "ver": 7, "files": [{"path": "${GEN}/game.pb", "kind": "text"}]}
  ]
})";

// SetUp lays out a complete content folder, with the generated game.pb outside it in gen, reached
// through the GEN variable. Tests rewrite content.json where they need another manifest, then run
// the tool through Pack and read the results back with Tree or ReadAll.
class PackBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_packbuild");
    WriteAll(dir_ / "src/content.json", kManifest);
    WriteAll(dir_ / "src/lua/Main.lua", "require('EntityModule')\n");
    WriteAll(dir_ / "src/lua/EntityModule.lua", "EntityModule = {}\n");
    WriteAll(dir_ / "src/lua/.Main.lua.swp", "editor leftovers are not content");
    WriteAll(dir_ / "src/ui/Login/LoginPanel.tpl", R"({"root": {"name": "LoginPanel"}})");
    WriteAll(dir_ / "src/res/font/3620font.txt", "glyphs");
    WriteAll(dir_ / "src/res/cfg/main.lua.bytes", "return {}");
    WriteAll(dir_ / "src/sound/extra.wav", "RIFF....WAVE");
    // The explicit length keeps the zero bytes at the end, which a conversion from a plain C
    // string would cut off.
    WriteAll(dir_ / "gen/game.pb", std::string("\x0a\x05game\x00", 8));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  // Quoted for the shell, since Pack hands its arguments to std::system; rel must not contain a
  // single quote.
  std::string Q(const std::string& rel) const { return "'" + P(rel) + "'"; }

  struct Result {
    int status;
    std::string out, err;
  };
  // args goes to the shell unescaped, so callers quote paths with Q. Both streams go to files in
  // dir_, outside the output folders, so they never appear in a Tree of those. Since stderr is a
  // file here, the tool sees no terminal.
  Result Pack(const std::string& args) {
    const std::string cmd = std::string("'") + LANTHORN_BIN_DIR + "/lanthorn-pack' " + args + " > '" + P("stdout") +
                            "' 2> '" + P("stderr") + "' < /dev/null";
    int rc = std::system(cmd.c_str());
    // A command that did not exit normally gives -1, distinct from the exit code 1 that the
    // failure tests expect.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadAll(P("stdout")), ReadAll(P("stderr"))};
  }
  // Gives the tool everything the manifest leaves open, with the output folder names as parameters
  // so that one test can build several times. The third address needs its quotes, because a bare &
  // would end the shell command there. --var comes last, and the unset variable case relies on
  // that when it cuts the string at " --var ".
  std::string BuildArgs(const std::string& packaged = "packaged", const std::string& server = "server") const {
    return "build " + Q("src") + " --packaged " + Q(packaged) + " --server " + Q(server) +
           " --base-url http://a.test/c/ --base-url http://b.test/ --base-url 'http://c.test/x&y/'" +
           " --package-name com.lanthorn.test --app-url http://a.test/app.apk --var GEN=" + Q("gen");
  }

  fs::path dir_;
};

TEST_F(PackBuildTest, WritesBothFoldersAndManifestsAsTheHostReadsThem) {
  Result r = Pack(BuildArgs());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no progress when stderr is not a terminal";

  auto server = Tree(P("server"));
  auto packaged = Tree(P("packaged"));
  // The server folder holds the plain bundle beside its archive for res and ui_login, while the
  // packaged folder gets only the archive of those two.
  EXPECT_EQ(Names(server), (std::vector<std::string>{"lua", "pb", "res", "res.zip", "sound_extra", "ui_login",
                                                     "ui_login.zip", "version.xml"}));
  // Pack 2 is not base content, so it is not installed; ui_login's archive is stored as u1.
  EXPECT_EQ(Names(packaged), (std::vector<std::string>{"abcode.txt", "lua", "pb", "res.zip", "u1", "version.xml"}));
  // Each line maps the logical file name to the name it is stored under. Only the renamed
  // ui_login.zip is listed; files that keep their names are left out.
  EXPECT_EQ(packaged["abcode.txt"], "ui_login.zip,u1\n");
  EXPECT_EQ(packaged["u1"], server["ui_login.zip"]);
  EXPECT_EQ(packaged["res.zip"], server["res.zip"]);
  EXPECT_EQ(packaged["lua"], server["lua"]);

  // The bundles hold the named entries; the archives unpack to the bundle bytes.
  auto lua = Bundle::OpenOrThrow(P("server/lua"));
  // The folder holds three files under lua, and .Main.lua.swp must not become an entry. The entry
  // names below have lost ".lua" through stripExtension.
  ASSERT_EQ(lua->entries().size(), 2u) << "hidden files are not matched by '*'";
  EXPECT_EQ(lua->LoadBytes("Main", AssetKind::Text), "require('EntityModule')\n");
  EXPECT_EQ(lua->LoadBytes("EntityModule", AssetKind::Text), "EntityModule = {}\n");
  auto res = Bundle::OpenOrThrow(P("server/res"));
  EXPECT_EQ(res->LoadBytes("assets/temp/res/font/3620font.txt", AssetKind::Text), "glyphs");
  EXPECT_EQ(res->LoadBytes("assets/temp/res/cfg/main.lua.bytes", AssetKind::Text), "return {}");
  EXPECT_EQ(Bundle::OpenOrThrow(P("server/ui_login"))->LoadBytes("LoginPanel", AssetKind::Template),
            R"({"root": {"name": "LoginPanel"}})");
  EXPECT_EQ(Bundle::OpenOrThrow(P("server/pb"))->LoadBytes("game.pb", AssetKind::Text), ReadAll(P("gen/game.pb")));
  EXPECT_EQ(Bundle::OpenOrThrow(P("server/sound_extra"))->LoadBytes("extra.wav", AssetKind::Audio), "RIFF....WAVE");
  EXPECT_EQ(DecompressLZMABytes(server["res.zip"]), server["res"]);
  EXPECT_EQ(DecompressLZMABytes(server["ui_login.zip"]), server["ui_login"]);

  // Expected digests and sizes are computed from the files just written, so the bundle format can
  // change without touching the table below. at() throws if a file is missing, where operator[]
  // would silently supply an empty string.
  auto md5 = [&](const std::string& f) { return Md5(server.at(f)); };
  auto size = [&](const std::string& f) { return std::to_string(server.at(f).size()); };
  // The name comes from --package-name, which wins over com.from.manifest, while ver 2 still comes
  // from the manifest's app object. Only the remote form carries the url.
  const AttrList channelRemote = {
      {"type", "channel"}, {"name", "com.lanthorn.test"}, {"ver", "2"}, {"url", "http://a.test/app.apk"}};
  const AttrList channelPackaged = {{"type", "channel"}, {"name", "com.lanthorn.test"}, {"ver", "2"}};
  // The map's key order is also the expected order of elements, so the loops below can build both
  // the parsed and the textual expectation from it. For zipped bundles md5 and size describe the
  // unpacked bundle, and md5zip the archive.
  const std::map<std::string, AttrList> files = {
      {"lua",
       {{"type", "lua"},
        {"name", "lua"},
        {"ver", "1"},
        {"pack", "0"},
        {"zip", "0"},
        {"md5", md5("lua")},
        {"size", size("lua")}}},
      {"pb",
       {{"type", "pb"},
        {"name", "pb"},
        {"ver", "7"},
        {"pack", "0"},
        {"zip", "0"},
        {"md5", md5("pb")},
        {"size", size("pb")}}},
      {"res",
       {{"type", "misc"},
        {"name", "res"},
        {"ver", "1"},
        {"pack", "0"},
        {"zip", "1"},
        {"md5", md5("res")},
        {"md5zip", md5("res.zip")},
        {"size", size("res")}}},
      {"sound_extra",
       {{"type", "sound"},
        {"name", "sound_extra"},
        {"ver", "4"},
        {"pack", "2"},
        {"zip", "0"},
        {"md5", md5("sound_extra")},
        {"size", size("sound_extra")},
        {"lday", "3"}}},
      {"ui_login",
       {{"type", "ui"},
        {"name", "ui_login"},
        {"ver", "1"},
        {"pack", "0"},
        {"zip", "2"},
        {"md5", md5("ui_login")},
        {"md5zip", md5("ui_login.zip")},
        {"size", size("ui_login")}}},
  };

  // Remote manifest, field by field.
  pugi::xml_document remote;
  ASSERT_TRUE(remote.load_string(server["version.xml"].c_str()));
  pugi::xml_node root = remote.child("root");
  // The addresses become url, url2 and url3 in the order given on the command line. pugixml has
  // decoded &amp; by this point, so url3 compares with a plain &; the byte comparison further down
  // covers the escaping.
  EXPECT_EQ(Attrs(root), (AttrList{{"url", "http://a.test/c/"},
                                   {"url2", "http://b.test/"},
                                   {"url3", "http://c.test/x&y/"},
                                   {"downshowsize", "2.5"},
                                   {"needspace", "123456789012"},
                                   {"needram", "2048"},
                                   {"ver", "3"}}));
  std::vector<AttrList> children;
  for (auto c : root.children()) {
    EXPECT_EQ(c.type(), pugi::node_element) << "only elements under root";
    children.push_back(Attrs(c));
  }
  // The channel element comes first, ahead of the bundles.
  std::vector<AttrList> expected = {channelRemote};
  for (const auto& [name, attrs] : files) expected.push_back(attrs);
  EXPECT_EQ(children, expected);

  // Packaged manifest: the installed files only, the installed application version.
  pugi::xml_document pack;
  ASSERT_TRUE(pack.load_string(packaged["version.xml"].c_str()));
  EXPECT_EQ(Attrs(pack.child("root")), (AttrList{{"ver", "3"}}));
  children.clear();
  for (auto c : pack.child("root").children()) children.push_back(Attrs(c));
  // sound_extra is absent because of its pack 2. The other elements are the same as in the remote
  // manifest, so res still shows zip 1 and the digests of both forms.
  EXPECT_EQ(children, (std::vector<AttrList>{channelPackaged, files.at("lua"), files.at("pb"), files.at("res"),
                                             files.at("ui_login")}));

  // And to the byte: declaration, two-space indentation, one element a line, "\n" endings.
  auto line = [](const AttrList& a) {
    // The channel is a file element too, told apart by its type. Only the address with & needs
    // escaping among the values used here, so that one value is replaced by hand.
    std::string s = "  <file";
    for (const auto& [k, v] : a)
      s += " " + k + "=\"" + (v == "http://c.test/x&y/" ? "http://c.test/x&amp;y/" : v) + "\"";
    return s + "/>\n";
  };
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<root url=\"http://a.test/c/\" url2=\"http://b.test/\" url3=\"http://c.test/x&amp;y/\" "
      "downshowsize=\"2.5\" needspace=\"123456789012\" needram=\"2048\" ver=\"3\">\n" +
      line(channelRemote);
  for (const auto& [name, attrs] : files) text += line(attrs);
  EXPECT_EQ(server["version.xml"], text + "</root>\n");
}

TEST_F(PackBuildTest, SettingsLeftOutAreNotWritten) {
  // No base address, no app, no root settings, nothing renamed: the smallest documents.
  WriteAll(P("src/content.json"), R"({"bundles": [{"name": "lua", "files": ["lua/Main.lua"]}]})");
  // Here the manifest file itself is named and the server folder ends in a slash; the second build
  // below names the folder and has no slash. Both spellings have to work.
  Result r = Pack("build " + Q("src/content.json") + " --packaged " + Q("p") + " --server " + Q("s/"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string entry = "  <file type=\"lua\" name=\"lua\" ver=\"1\" pack=\"0\" zip=\"0\" md5=\"" +
                            Md5(ReadAll(P("s/lua"))) + "\" size=\"" + std::to_string(fs::file_size(P("s/lua"))) +
                            "\"/>\n";
  // Without addresses or an app, nothing distinguishes the remote document from the packaged one,
  // so one string serves for both. The root keeps ver, which is 1 when the manifest gives none.
  const std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root ver=\"1\">\n" + entry + "</root>\n";
  EXPECT_EQ(ReadAll(P("s/version.xml")), doc);
  EXPECT_EQ(ReadAll(P("p/version.xml")), doc);
  // The table is written even when nothing is renamed. ReadAll alone may not show that; the
  // listing after the next build includes abcode.txt.
  EXPECT_EQ(ReadAll(P("p/abcode.txt")), "");

  // A renamed packaged manifest goes through the unpack-name table like every packaged file.
  WriteAll(
      P("src/content.json"),
      R"({"manifestStored": "v.dat", "bundles": [{"name": "lua", "stored": "l.dat", "files": ["lua/Main.lua"]}]})");
  r = Pack("build " + Q("src") + " --packaged " + Q("p") + " --server " + Q("s"));
  ASSERT_EQ(r.status, 0) << r.err;
  // This build goes into the folder of the previous one, so the old lua and version.xml must be
  // gone as well.
  EXPECT_EQ(Names(Tree(P("p"))), (std::vector<std::string>{"abcode.txt", "l.dat", "v.dat"}));
  EXPECT_EQ(ReadAll(P("p/abcode.txt")), "version.xml,v.dat\nlua,l.dat\n");
  // The manifest lists bundles by name, not by stored name, so renaming both files leaves its
  // bytes as they were.
  EXPECT_EQ(ReadAll(P("p/v.dat")), doc);
}

TEST_F(PackBuildTest, ProgressOnlyOnATerminal) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  // script(1) gives the tool a terminal; what it shows is captured in the typescript.
  const std::string cmd = "script -qec \"'" + std::string(LANTHORN_BIN_DIR) + "/lanthorn-pack' " + BuildArgs() + "\" " +
                          Q("typescript") + " > /dev/null < /dev/null";
  // With -e, script returns the exit status of the command it ran, so 0 here means that the build
  // itself succeeded.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string shown = ReadAll(P("typescript"));
  // The counter shows how many bundles are finished, in name order: lua starts at 0, pb at 1, res
  // at 2, sound_extra at 3 and ui_login at 4. The manifests follow once all five are done.
  EXPECT_NE(shown.find("[0/5] lua"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[4/5] ui_login"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[5/5] manifests"), std::string::npos) << shown;
  EXPECT_TRUE(fs::exists(P("server/version.xml")));
}

TEST_F(PackBuildTest, RebuildsAreByteIdenticalAndReplaceTheWholeFolder) {
  ASSERT_EQ(Pack(BuildArgs("p1", "s1")).status, 0);
  // Only the modification time changes, by an hour, so a timestamp leaking into a bundle or an
  // archive would make the two builds differ.
  fs::last_write_time(P("src/lua/Main.lua"), fs::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_EQ(Pack(BuildArgs("p2", "s2")).status, 0);
  EXPECT_EQ(Tree(P("p1")), Tree(P("p2")));
  EXPECT_EQ(Tree(P("s1")), Tree(P("s2")));

  // Again into the same folders, with a bundle dropped from the manifest: no stale file stays
  // and nothing is left beside the folders.
  std::string m = kManifest;
  // Removes everything from the start of the sound_extra line up to the start of the pb line. The
  // trailing comma goes with it, so the text stays valid JSON.
  m.replace(m.find(R"(    {"name": "sound_extra")"),
            m.find(R"(    {"name": "pb")") - m.find(R"(    {"name": "sound_extra")"), "");
  WriteAll(P("src/content.json"), m);
  ASSERT_EQ(Pack(BuildArgs("p1", "s1")).status, 0);
  EXPECT_FALSE(fs::exists(P("s1/sound_extra")));
  EXPECT_EQ(ReadAll(P("s1/version.xml")).find("sound_extra"), std::string::npos);
  EXPECT_EQ(Tree(P("p1")), Tree(P("p2"))) << "pack 2 was never installed";
  for (const char* leftover : {"p1.part", "s1.part", "p1.old", "s1.old"})
    EXPECT_FALSE(fs::exists(P(leftover))) << leftover;
}

TEST_F(PackBuildTest, BadInputNamesTheFileAndLeavesTheEarlierOutput) {
  ASSERT_EQ(Pack(BuildArgs()).status, 0);
  // Both trees are captured after one good build. Each failing case must leave them equal byte for
  // byte, so the cases do not depend on each other's order.
  const auto before = Tree(P("packaged"));
  const auto serverBefore = Tree(P("server"));
  const std::string manifest = P("src/content.json");
  const std::string good = kManifest;
  // Returns a copy of the good manifest with the first match of from replaced; "name": "lua"
  // therefore hits bundles[1]. If from is not found, the expectation records it and replace then
  // throws, so an outdated case cannot pass unnoticed.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string m = good;
    size_t at = m.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return m.replace(at, from.size(), to);
  };

  // Every string in mentions must appear in the error. Bundle indices count from 0, with the name
  // in brackets once it is known, as in bundles[2] (res). The offset 13 in the "not JSON" case is
  // the length of the text, the point where it breaks off.
  struct Case {
    const char* label;
    std::string manifest;  // content.json for the case ("" leaves it out)
    std::vector<std::string> mentions;
    std::string extraArgs = "";
  } cases[] = {
      {"no manifest", "", {manifest}},
      {"not JSON", "{\"bundles\": [", {manifest, "not valid JSON at byte offset 13"}},
      {"unknown member", with(R"("zip": 1)", R"("zipp": 1)"), {manifest, "bundles[2] (res).zipp: unknown member"}},
      {"wrong type", with(R"("ver": 7)", R"("ver": "7")"), {manifest, "bundles[4] (pb).ver: expects an integer"}},
      {"negative pack", with(R"("pack": 2)", R"("pack": -2)"), {manifest, "bundles[3] (sound_extra).pack"}},
      {"zip and late", with(R"("late": 2)", R"("late": 2, "zip": 3)"), {manifest, "not both"}},
      {"missing source", with("sound/extra.wav", "sound/missing.wav"), {P("src/sound/missing.wav"), manifest}},
      {"folder as source", with("sound/extra.wav", "sound"), {P("src/sound"), "not a regular file"}},
      {"pattern matching nothing", with("lua/*.lua", "lua/*.luac"), {manifest, "lua/*.luac' matches no file"}},
      {"name for several files",
       with(R"("lua/*.lua", "stripExtension": true)", R"("lua/*.lua", "name": "X")"),
       {manifest, "\"name\" needs a path that names one file"}},
      {"same name twice",
       with(R"({"path": "lua/*.lua", "stripExtension": true})", R"("lua/Main.lua", {"path": "lua/Main.lua"})"),
       {manifest, "duplicate entry name 'Main.lua'"}},
      {"two bundles, one file", with(R"("stored": "u1")", R"("stored": "lua")"), {manifest, "both write 'lua'"}},
      {"unsafe bundle name", with(R"("name": "lua")", R"("name": "../lua")"), {manifest, "path separator"}},
      // Names the host keeps for itself in the persistent folder, and names too long to be
      // written aside there: the host would refuse them, so the packer does not write them.
      {"the host's own name",
       with(R"("name": "lua")", R"("name": "prefs.db-wal")"),
       {manifest, "bundles[1].name", "'prefs.db-wal' cannot be used: it is reserved for the preferences database"}},
      {"a write-aside suffix",
       with(R"("name": "lua")", R"("name": "lua.download")"),
       {manifest, "reserved for the write-aside name of a download"}},
      {"the web-image folder", with(R"("name": "lua")", R"("name": "hotDownload")"), {manifest, "web-image folder"}},
      {"too long to write aside",
       with(R"("name": "lua")", "\"name\": \"" + std::string(247, 'l') + "\""),
       {manifest, "it is too long"}},
      {"channel type", with(R"("type": "misc")", R"("type": "channel")"), {manifest, "bundles[2] (res).type"}},
      {"unset variable", good, {manifest, "${GEN}"}, "--var OTHER=x"},
      {"source outside root", with(R"("root": "res")", R"("root": "lua")"), {manifest, "is not inside the root"}},
      {"too many base addresses", good, {"at most three --base-url"}, "--base-url http://d.test/"},
  };
  for (const auto& c : cases) {
    if (c.manifest.empty())
      fs::remove(manifest);
    else
      WriteAll(manifest, c.manifest);
    std::string args = BuildArgs() + " " + c.extraArgs;
    // BuildArgs already sets GEN, so adding OTHER alone would let the build succeed. Everything
    // from the first " --var " is cut before the case's own arguments are added.
    if (std::string(c.label) == "unset variable") args = args.substr(0, args.find(" --var ")) + " " + c.extraArgs;
    Result r = Pack(args);
    EXPECT_EQ(r.status, 1) << c.label;
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(r.err.rfind("lanthorn-pack: error: ", 0), 0u) << c.label << ": " << r.err;
    // Exactly one newline means that the error is a single line, with no progress or second
    // message around it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.label << ": " << r.err;
    for (const auto& m : c.mentions)
      EXPECT_NE(r.err.find(m), std::string::npos) << c.label << ": " << r.err << " lacks " << m;
    EXPECT_EQ(Tree(P("packaged")), before) << c.label;
    EXPECT_EQ(Tree(P("server")), serverBefore) << c.label;
    EXPECT_FALSE(fs::exists(P("packaged.part")) || fs::exists(P("server.part"))) << c.label;
  }

  // A folder that is not an earlier output is never replaced.
  WriteAll(manifest, good);
  WriteAll(P("mine/notes.txt"), "keep me");
  // The manifest is good again and server is a real earlier output, which leaves the folder mine,
  // holding just a note, as the reason for the refusal.
  Result r = Pack(BuildArgs("mine", "server"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("refusing to replace"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(P("mine/notes.txt")), "keep me");
}

}  // namespace
}  // namespace lt
