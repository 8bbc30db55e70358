// File names in a content update against the real dev server and the real `lanthorn`: names
// that need escaping in an address arrive under their own name, and a server manifest naming
// files the host keeps for itself gets those entries refused while the host's files stay its own.
#include <set>

#include "tests/app/update_fixture.h"

namespace lt::updtest {
namespace {

std::string Insert(std::string xml, const std::string& before, const std::string& text) {
  const size_t at = xml.rfind(before);
  if (at == std::string::npos) return xml;
  return xml.insert(at, text);
}

TEST_F(UpdateTest, NamesWithSpacesHashesPercentsAndQuestionMarksArrive) {
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  ContentSpec c;
  c.bundles = BaseBundles();
  const std::vector<std::string> odd = {"ui_a b", "ui_c#d", "ui_e%41f", "ui_g?h", "image_i j#k"};
  for (size_t i = 0; i + 1 < odd.size(); ++i) c.bundles.push_back({odd[i], R"("packaged": false)", 1, 900});
  c.bundles.push_back({odd.back(), R"("zip": 1, "packaged": false)", 1, 1400});  // an archive too
  WriteContent(src(), c);
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));

  RunResult run = Lanthorn(Args(server.url()) + " --seconds 30 --exit-when-updated");
  ASSERT_EQ(run.code, 0) << run.out;
  auto s = ParseSummary(run.out);
  ASSERT_TRUE(s) << run.out;
  EXPECT_EQ(s->files, 1 + static_cast<int>(odd.size())) << run.out;  // pb and the odd names
  EXPECT_FALSE(run.Has("加载文件失败")) << run.out;
  std::map<std::string, Entry> rec;
  ASSERT_TRUE(RecordedFilesAreSound(persistent(), serverManifest(), &rec));
  for (const std::string& n : odd) {
    EXPECT_EQ(rec.count(n), 1u) << n << "\n" << ReadAll(persistent() / "version.xml");
    EXPECT_TRUE(fs::is_regular_file(persistent() / n)) << n;
  }
  // The escaped form reached the server: "%41" is the three characters, not "A".
  EXPECT_FALSE(fs::exists(persistent() / "ui_eAf"));
}

TEST_F(UpdateTest, AServerManifestNamingTheHostsOwnFilesIsRefusedThere) {
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  ContentSpec c;
  c.bundles = BaseBundles();
  WriteContent(src(), c);
  ASSERT_TRUE(Pack(src(), packaged(), www() / "server", {server.url() + "/server/"}));
  RunResult first = Lanthorn(Args(server.url()) + " --log-html --seconds 30 --exit-when-updated");
  ASSERT_EQ(first.code, 0) << first.out;
  ASSERT_TRUE(fs::exists(persistent() / "prefs.db"));
  ASSERT_TRUE(fs::exists(persistent() / "Log.html"));
  const std::string manifestBefore = ReadAll(persistent() / "version.xml");

  // A hostile server lists the host's own names, each with a body whose MD5 matches, so that
  // nothing but the name keeps it out.
  const std::vector<std::string> own = {"version.xml",  "version.xml.tmp",  "prefs.db",     "prefs.db-journal",
                                        "prefs.db-wal", "Log.html",         "lua.download", "res.part",
                                        "Version.XML",  "hotDownload/x.png"};
  std::string entries;
  for (const std::string& n : own) {
    const std::string body = "hostile bytes for " + n;
    if (n != "version.xml") WriteAll(www() / "server" / n, body);  // that one is the server's manifest itself
    entries += "  <file type=\"x\" name=\"" + n + "\" ver=\"9\" md5=\"" + Md5(body) + "\" size=\"" +
               std::to_string(body.size()) + "\" />\n";
  }
  WriteAll(serverManifest(), Insert(ReadAll(serverManifest()), "</root>", entries));

  RunResult second = Lanthorn(Args(server.url()) + " --log-html --seconds 30 --exit-when-updated");
  ASSERT_EQ(second.code, 0) << second.out;
  for (const std::string& n : own) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(second.Has("refused the file name \"" + n + "\": it is reserved for ")) << second.out;
    EXPECT_EQ(ReadAll(dir_ / "devserver.out").find("\"/server/" + n + "\""), std::string::npos) << "never fetched";
  }
  EXPECT_EQ(ReadAll(persistent() / "version.xml"), manifestBefore) << "nothing new recorded, nothing refetched";
  EXPECT_NE(ReadAll(persistent() / "prefs.db").find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(ReadAll(persistent() / "Log.html").find("hostile bytes"), std::string::npos);
  for (const char* n : {"version.xml.tmp", "prefs.db-wal", "lua.download", "res.part", "hotDownload", "Version.XML"})
    EXPECT_FALSE(fs::exists(persistent() / n)) << n;
  EXPECT_TRUE(RecordedFilesAreSound(persistent(), serverManifest()));
}

}  // namespace
}  // namespace lt::updtest
