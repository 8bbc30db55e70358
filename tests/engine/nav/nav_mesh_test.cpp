// Baking, the bake file's refusals, and the queries on a baked floor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/nav/nav_mesh.h"
#include "engine/render/mesh.h"

namespace lt {
namespace {

// A 40 x 40 floor from (-20, 0, -20), as two triangles.
struct Floor {
  std::vector<Vector3> vertices{{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
  std::vector<int> triangles{0, 1, 2, 0, 2, 3};
};

// NavMesh holds its data behind static functions, so a floor added by one test would still answer
// queries in the next one; TearDown removes it. SetUp runs before each test, so RegisterNavTypes
// must tolerate repeated calls.
class NavMeshTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterNavTypes(); }
  void TearDown() override { NavMesh::RemoveAllNavMeshData(); }
  Floor floor_;
};

TEST_F(NavMeshTest, BakesAFloorEitherWindingAndFromAMesh) {
  Handle<NavMeshData> d = NavMeshData::Bake(floor_.vertices, floor_.triangles, {});
  ASSERT_TRUE(d);
  EXPECT_GT(d->polygonCount(), 0);
  // Swapping the last two indices of each triangle turns its normal from +y to -y; the bake must
  // still find the floor walkable.
  std::vector<int> reversed{0, 2, 1, 0, 3, 2};
  EXPECT_GT(NavMeshData::Bake(floor_.vertices, reversed, {})->polygonCount(), 0);
  Handle<Mesh> m = Mesh::Create(floor_.vertices, floor_.triangles, "floor");
  Handle<NavMeshData> fromMesh = NavMeshData::Bake(*m, {});
  EXPECT_EQ(fromMesh->name(), "floor");
  // d was baked without a name and fromMesh carries "floor", so equal checksums show that the name
  // takes no part in them.
  EXPECT_EQ(fromMesh->sourceChecksum(), d->sourceChecksum());
}

TEST_F(NavMeshTest, BakeRefusesBadInput) {
  // Four vertices allow indices 0 to 3, so 4 is out of range; the next call fails because two
  // indices do not make a whole triangle.
  EXPECT_THROW(NavMeshData::Bake(floor_.vertices, {0, 1, 4}, {}), std::invalid_argument);
  EXPECT_THROW(NavMeshData::Bake(floor_.vertices, {0, 1}, {}), std::invalid_argument);
  NavMeshBuildSettings bad;
  bad.cellSize = 0;
  EXPECT_THROW(NavMeshData::Bake(floor_.vertices, floor_.triangles, bad), std::invalid_argument);
  // A wall (vertical) has no walkable polygon.
  std::vector<Vector3> wall{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
  // The input is well formed but yields nothing to walk on, which is reported as AssetError rather
  // than invalid_argument.
  EXPECT_THROW(NavMeshData::Bake(wall, floor_.triangles, {}), AssetError);
}

TEST_F(NavMeshTest, FileRoundTripsAndRefusesForeignStaleOrDamagedBytes) {
  Handle<NavMeshData> d = NavMeshData::Bake(floor_.vertices, floor_.triangles, {}, "floor.navmesh");
  const std::string bytes = d->Encode();
  Handle<NavMeshData> back = NavMeshData::Decode(bytes, "floor.navmesh", d->sourceChecksum());
  EXPECT_EQ(back->tileData(), d->tileData());
  EXPECT_EQ(back->settings(), d->settings());

  // Overwrites bytes in a copy without changing its length, so a patched file gets past the length
  // check and is refused for its content alone.
  auto patched = [&](size_t at, const std::string& with) {
    std::string b = bytes;
    b.replace(at, with.size(), with);
    return b;
  };
  uint32_t v2 = 2;
  float zero = 0;
  // field is text that the error must contain, so each case also proves which check refused the
  // bytes. The patches rely on the header layout: magic at byte 0, version at 8, cell size at 12.
  struct Case {
    const char* what;
    std::string bytes;
    std::string field;
  } cases[] = {
      {"short", bytes.substr(0, 10), "header"},
      {"foreign", patched(0, "NOTANAVM"), "magic"},
      {"newer version", patched(8, std::string(reinterpret_cast<char*>(&v2), 4)), "version"},
      {"zero cell size", patched(12, std::string(reinterpret_cast<char*>(&zero), 4)), "settings"},
      {"cut", bytes.substr(0, bytes.size() - 5), "length"},
      {"damaged", patched(bytes.size() - 3, "\x7f"), "dataChecksum"},
  };
  for (const Case& c : cases) {
    try {
      NavMeshData::Decode(c.bytes, "floor.navmesh");
      // Reached only if Decode did not throw. ADD_FAILURE records the failure and lets the loop go
      // on to the other cases.
      ADD_FAILURE() << c.what << " was read";
    } catch (const AssetError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("floor.navmesh"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.field), std::string::npos) << c.what << ": " << m;
    }
  }
  try {
    // The bytes are intact; only the expected checksum differs, as it would if the floor had
    // changed since the bake.
    NavMeshData::Decode(bytes, "floor.navmesh", d->sourceChecksum() + 1);
    ADD_FAILURE() << "a stale bake was read";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("sourceChecksum"), std::string::npos) << e.what();
  }
}

TEST_F(NavMeshTest, TileChecksRefuseCountsThatDoNotFitEvenWithAGoodChecksum) {
  Handle<NavMeshData> d = NavMeshData::Bake(floor_.vertices, floor_.triangles, {}, "floor.navmesh");
  std::string bytes = d->Encode();
  // Raise the tile's polygon count (after magic, version, x, y, layer, userId) and mend the
  // outer checksum, as a crafted file would.
  const size_t tile = bytes.size() - d->tileData().size();
  // The tile is the last part of the file, so its start is the total size minus the tile size. The
  // six 4-byte fields before the count put it at byte 24. memcpy avoids reading an int from an
  // address that may not be aligned for one.
  int polys;
  std::memcpy(&polys, bytes.data() + tile + 24, 4);
  polys += 1000;
  std::memcpy(bytes.data() + tile + 24, &polys, 4);
  // This must give the same hash as Decode computes over the tile bytes: xor in a byte, then
  // multiply, wrapping modulo 2^64. Otherwise the file would be refused for its outer checksum and
  // the tile check would never be reached.
  uint64_t h = 1469598103934665603ull;
  for (size_t i = tile; i < bytes.size(); ++i) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 1099511628211ull;
  }
  // The stored checksum fills the 8 bytes directly before the tile.
  std::memcpy(bytes.data() + tile - 8, &h, 8);
  try {
    NavMeshData::Decode(bytes, "floor.navmesh");
    ADD_FAILURE() << "a tile with wrong counts was read";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("tile"), std::string::npos) << e.what();
  }
}

TEST_F(NavMeshTest, SamplePositionMeasuresTheRealDistance) {
  NavMesh::AddNavMeshData(NavMeshData::Bake(floor_.vertices, floor_.triangles, {}));
  NavMeshHit hit;
  // Straight above: 15 away.
  EXPECT_FALSE(NavMesh::SamplePosition({0, 15, 0}, &hit, 10, NavMesh::kAllAreas));
  EXPECT_FALSE(hit.hit);
  // The mask has one bit per area; 1 selects area 0, which is Walkable. The 1 << 3 mask below
  // leaves it out and finds nothing.
  EXPECT_TRUE(NavMesh::SamplePosition({0, 15, 0}, &hit, 20, 1));
  EXPECT_NEAR(hit.distance, 15, 0.3);
  // Inside the box of half size 9 but 9 * sqrt(2) from the nearest corner of the floor.
  EXPECT_FALSE(NavMesh::SamplePosition({28.5f, 9, 28.5f}, &hit, 9, NavMesh::kAllAreas));
  EXPECT_FALSE(NavMesh::SamplePosition({0, 1, 0}, &hit, 5, 1 << 3)) << "a mask without Walkable";
  // The walkable area keeps the agent radius (0.5) off the floor's edge.
  EXPECT_FALSE(NavMesh::SamplePosition({-19.9f, 0, 0}, &hit, 0.2f, NavMesh::kAllAreas));
  // The walkable edge lies near x = -19.5, about 0.4 from the point: too far for the 0.2 limit
  // above, within reach of 1.0.
  EXPECT_TRUE(NavMesh::SamplePosition({-19.9f, 0, 0}, &hit, 1.0f, NavMesh::kAllAreas));
  EXPECT_GT(hit.position.x, -19.6f);
  // With a limit of zero, a point 1 above the floor is a miss, not an unlimited search.
  EXPECT_FALSE(NavMesh::SamplePosition({0, 1, 0}, &hit, 0, NavMesh::kAllAreas));
  NavMesh::RemoveAllNavMeshData();
  EXPECT_FALSE(NavMesh::SamplePosition({0, 1, 0}, &hit, 5, NavMesh::kAllAreas));
}

}  // namespace
}  // namespace lt
