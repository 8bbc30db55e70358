// The content's navigation mesh description (message NavigationMesh, proto/navigation_mesh.proto)
// decoded into plain lists: vertices and triangles in file order, the grid (origin `position`,
// cell `length`, `rows`, `cols`, one `valid` flag per entry) and the bounding box (`center`,
// `size`). The three lists are always there, empty when the file has none; absent messages
// read as none, absent numbers as 0.
//
// The host walks creatures on baked meshes (engine/nav); this file is read by the packer, which
// bakes its triangles as a walkable surface, and by scripts that want it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

struct NavVertex {
  float x = 0, y = 0, z = 0;
};

struct NavTriangle {
  int a = 0, b = 0, c = 0;
  std::vector<int> neighbour;
};

struct NavigationMeshFile {
  std::vector<NavVertex> vertices;
  std::vector<NavTriangle> triangles;
  std::optional<NavVertex> position;
  float length = 0;
  std::vector<bool> valid;
  std::optional<NavVertex> center;
  std::optional<NavVertex> size;
  int rows = 0;
  int cols = 0;
};

// Throws std::runtime_error "<name>: not a NavigationMesh message" when the bytes do not parse.
NavigationMeshFile DecodeNavigationMesh(std::string_view bytes, const std::string& name = "NavigationMesh");
std::string EncodeNavigationMesh(const NavigationMeshFile& m);

// Why the triangles cannot be used as a surface (a corner outside the vertices, named by
// triangle and corner), or empty.
std::string CheckNavigationMeshTriangles(const NavigationMeshFile& m);

}  // namespace lt
