// `lanthorn-pack build` baking navigation meshes: a mesh asset and a NavigationMesh file of the
// content source become navigation mesh entries that read back as bakes of their settings; a
// source whose triangles name missing corners, bytes that are no NavigationMesh, or unknown bake
// settings fail the build with a message naming the file or the manifest member.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "engine/bundle/bundle.h"
#include "engine/nav/nav_mesh_data.h"
#include "host/navigation/navigation_mesh.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace lt {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

// Each test gets its own folder with two sources under src/nav, calls Manifest to list them in the
// single bundle scene_nav, then calls Pack to build it. Manifest has to come before Pack, because
// SetUp writes no content.json.
class NavBakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lt_navbake");
    WriteAll(dir_ / "src/nav/ramp.mesh",
             R"({"vertices": [0,0,0, 0,0,12, 12,1,12, 12,1,0], "triangles": [0,1,2, 0,2,3]})");
    NavigationMeshFile floor;
    floor.vertices = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
    floor.triangles = {{0, 1, 2, {1}}, {0, 2, 3, {0}}};
    WriteAll(dir_ / "src/nav/floor.nm", EncodeNavigationMesh(floor));
  }
  void TearDown() override {
    // A failed test keeps its folder, so its sources and the captured stderr can still be looked
    // at.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // The text in files is pasted as it is between the brackets of the JSON array, so it must be one
  // or more entries separated by commas. Each call overwrites the previous manifest.
  void Manifest(const std::string& files) {
    WriteAll(dir_ / "src/content.json", R"({"ver": 1, "bundles": [{"name": "scene_nav", "files": [)" + files + "]}]}");
  }
  struct Result {
    int status;
    std::string err;
  };
  Result Pack() {
    const std::string d = dir_.string();
    const std::string cmd = std::string("'") + LANTHORN_BIN_DIR + "/lanthorn-pack' build '" + d + "/src' --packaged '" +
                            d + "/packaged' --server '" + d + "/server' --base-url http://a.test/ > '" + d +
                            "/stdout' 2> '" + d + "/stderr' < /dev/null";
    int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code. A command that did not exit normally
    // gives -1, which no check here takes for success.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadAll(dir_ / "stderr")};
  }

  fs::path dir_;
};

TEST_F(NavBakeTest, MeshAndNavigationMeshSourcesBecomeBakedEntries) {
  Manifest(R"({"path": "nav/ramp.mesh", "name": "ramp", "navmesh": true},
              {"path": "nav/floor.nm", "name": "floor", "navmesh": {"agentRadius": 0.2, "cellSize": 0.2}})");
  Result r = Pack();
  ASSERT_EQ(r.status, 0) << r.err;
  Handle<Bundle> b = Bundle::OpenOrThrow((dir_ / "server/scene_nav").string());
  auto floor = b->LoadBytes("floor", AssetKind::NavMesh);
  auto ramp = b->LoadBytes("ramp", AssetKind::NavMesh);
  ASSERT_TRUE(floor && ramp);
  Handle<NavMeshData> f = NavMeshData::Decode(*floor, "floor");
  EXPECT_GT(f->polygonCount(), 0);
  EXPECT_EQ(f->settings().agentRadius, 0.2f);
  EXPECT_EQ(f->settings().cellSize, 0.2f);
  const std::vector<Vector3> v{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
  // The checksum takes the vertices and the corner indices flattened in triangle order, without
  // the fourth field of each triangle. v therefore has to stay equal to the floor written in
  // SetUp.
  EXPECT_EQ(f->sourceChecksum(), NavMeshData::SourceChecksum(v, {0, 1, 2, 0, 2, 3}));
  // With "navmesh": true the entry is baked with default-constructed settings.
  EXPECT_EQ(NavMeshData::Decode(*ramp, "ramp")->settings(), NavMeshBuildSettings{});
}

TEST_F(NavBakeTest, BadSourcesAndSettingsFailTheBuildNamingTheirPlace) {
  NavigationMeshFile bad;
  bad.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  // Three vertices allow the indices 0 to 2, so the third corner, 7, is the one the message has to
  // name.
  bad.triangles = {{0, 1, 7, {}}};
  WriteAll(dir_ / "src/nav/bad.nm", EncodeNavigationMesh(bad));
  WriteAll(dir_ / "src/nav/junk.nm", std::string("\x12\x30\x01", 3));
  // Each string in said must appear in stderr. The last two cases use the valid floor.nm, so only
  // their settings can make the build fail.
  struct Case {
    const char* rule;
    std::vector<std::string> said;
  } cases[] = {
      {R"({"path": "nav/bad.nm", "navmesh": true})", {"bad.nm", "triangle 0 corner c is 7"}},
      {R"({"path": "nav/junk.nm", "navmesh": true})", {"junk.nm", "not a NavigationMesh"}},
      {R"({"path": "nav/floor.nm", "navmesh": {"agentSize": 1}})", {"navmesh", "agentSize"}},
      {R"({"path": "nav/floor.nm", "navmesh": {"cellSize": 0}})", {"floor.nm", "cellSize"}},
  };
  for (const Case& c : cases) {
    Manifest(c.rule);
    Result r = Pack();
    EXPECT_NE(r.status, 0) << c.rule;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << c.rule << "\n" << r.err;
    // The cases share one output folder, so a bundle written by one of them would also show up
    // here in the cases after it.
    EXPECT_FALSE(fs::exists(dir_ / "server/scene_nav")) << c.rule;
  }
}

}  // namespace
}  // namespace lt
