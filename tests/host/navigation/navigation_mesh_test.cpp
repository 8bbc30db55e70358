// The NavigationMesh file decoder on hand-written bytes: lists always present, file order,
// negative indices as ten-byte varints, packed and unpacked repeated scalars, and the
// triangle check the packer relies on.
#include <gtest/gtest.h>

#include <string>

#include "host/navigation/navigation_mesh.h"

namespace lt {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(NavigationMeshFileTest, EmptyFileHasTheThreeListsAndNoMessages) {
  NavigationMeshFile m = DecodeNavigationMesh("");
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.triangles.empty());
  EXPECT_TRUE(m.valid.empty());
  EXPECT_FALSE(m.position);
  EXPECT_FALSE(m.center);
  EXPECT_EQ(m.rows, 0);
  EXPECT_EQ(m.length, 0);
}

TEST(NavigationMeshFileTest, TrianglesKeepOrderNegativeIndicesAndBothRepeatedForms) {
  // Triangle 1: a = -1 as ten bytes, b = 1, c = 2, no neighbours.
  const std::string t1 = B({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0x10, 0x01, 0x18, 0x02});
  // Triangle 2: neighbours 0 (unpacked), then 5 and -1 packed.
  const std::string packed = B({0x05, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  const std::string t2 = B({0x20, 0x00, 0x22, static_cast<int>(packed.size())}) + packed;
  std::string file = B({0x12, static_cast<int>(t1.size())}) + t1 + B({0x12, static_cast<int>(t2.size())}) + t2;
  // valid: true unpacked, then false, true packed; rows 3, cols -2.
  file += B({0x28, 0x01, 0x2a, 0x02, 0x00, 0x01, 0x40, 0x03});
  file += B({0x48, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  // position {x = 1.5}, length 0.25.
  file += B({0x1a, 0x05, 0x0d, 0x00, 0x00, 0xc0, 0x3f, 0x25, 0x00, 0x00, 0x80, 0x3e});
  NavigationMeshFile m = DecodeNavigationMesh(file);
  ASSERT_EQ(m.triangles.size(), 2u);
  EXPECT_EQ(m.triangles[0].a, -1);
  EXPECT_EQ(m.triangles[0].b, 1);
  EXPECT_EQ(m.triangles[0].c, 2);
  EXPECT_TRUE(m.triangles[0].neighbour.empty());
  EXPECT_EQ(m.triangles[1].neighbour, (std::vector<int>{0, 5, -1}));
  EXPECT_EQ(m.valid, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(m.rows, 3);
  EXPECT_EQ(m.cols, -2);
  ASSERT_TRUE(m.position);
  EXPECT_EQ(m.position->x, 1.5f);
  EXPECT_EQ(m.position->y, 0.0f);
  EXPECT_EQ(m.length, 0.25f);
  EXPECT_FALSE(m.size);
  // The triangle check names the triangle and corner at fault.
  EXPECT_NE(CheckNavigationMeshTriangles(m).find("triangle 0 corner a is -1"), std::string::npos)
      << CheckNavigationMeshTriangles(m);
}

TEST(NavigationMeshFileTest, RoundTripAndGarbage) {
  NavigationMeshFile m;
  m.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  m.triangles = {{0, 1, 2, {}}};
  m.valid = {true};
  m.center = NavVertex{0.5f, 0, 0.5f};
  NavigationMeshFile back = DecodeNavigationMesh(EncodeNavigationMesh(m));
  EXPECT_EQ(back.vertices.size(), 3u);
  EXPECT_EQ(back.triangles[0].c, 2);
  EXPECT_TRUE(back.center);
  EXPECT_EQ(CheckNavigationMeshTriangles(back), "");
  m.triangles[0].c = 3;
  EXPECT_NE(CheckNavigationMeshTriangles(m).find("outside the 3 vertices"), std::string::npos);
  EXPECT_THROW(DecodeNavigationMesh(B({0x12, 0x30, 0x01}), "bad"), std::runtime_error);
}

}  // namespace
}  // namespace lt
