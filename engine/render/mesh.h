// Mesh: vertices and triangles (with optional normals and uv), the geometry that mesh filters,
// skinned renderers and mesh colliders share. Nothing is drawn; the mesh is data.
//
// Invariants, kept by every setter: the triangle list is a whole number of triangles (a
// multiple of 3) and every index names an existing vertex; normals and uv are either empty or
// one per vertex. A setter that would break one throws std::invalid_argument naming the
// offending index and changes nothing. `bounds` is recomputed whenever the vertices change
// (RecalculateBounds does it on request as well). Each change bumps `revision()`, so a user
// that caches something built from the mesh (a ray-cast tree) knows when to rebuild it.
//
// Unlike the decoded assets, a mesh stays editable after it was made: scripts build meshes at
// run time (`Mesh.New(vertices, triangles)`) and change them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/bounds.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

inline constexpr size_t kMaxMeshVertices = 16u * 1024 * 1024;
inline constexpr size_t kMaxMeshIndices = 3u * 16 * 1024 * 1024;

class Mesh : public Asset {
  LT_OBJECT(Mesh)
 public:
  // An empty mesh (no vertices, no triangles).
  static Handle<Mesh> Create(std::string name = "Mesh");
  // Vertices and triangles at once; throws std::invalid_argument as the setters do.
  static Handle<Mesh> Create(std::vector<Vector3> vertices, std::vector<int> triangles, std::string name = "Mesh");
  // The JSON form (docs/assets.md). Throws AssetError naming `name` and the member at fault.
  static Handle<Mesh> Decode(std::string_view json, std::string name);
  // A copy named after this one (the copy a filter takes before it is changed, say).
  Handle<Mesh> Clone() const;

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  const std::vector<Vector3>& normals() const { return normals_; }
  const std::vector<Vector2>& uv() const { return uv_; }
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }

  // Fewer vertices than the triangles use is refused; normals or uv of another count are
  // dropped (the conventional engine does the same when the vertex count changes).
  void set_vertices(std::vector<Vector3> v);
  void set_triangles(std::vector<int> t);
  void set_normals(std::vector<Vector3> n);
  void set_uv(std::vector<Vector2> uv);
  // Both at once, checked together (the order of two setters would not matter).
  void SetGeometry(std::vector<Vector3> v, std::vector<int> t);
  void Clear();

  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Face normals averaged per vertex (zero for vertices in no triangle).
  void RecalculateNormals();

  uint64_t revision() const { return revision_; }

  // Why `triangles` does not fit `vertexCount` vertices, or empty when it does. Indices in the
  // message count from `base` (0 for C++ and files, 1 for script tables).
  static std::string CheckTriangles(const std::vector<int>& triangles, size_t vertexCount, int base = 0);

 private:
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  Bounds bounds_;
  uint64_t revision_ = 0;
};

// Holds the mesh a renderer or collider of the same object uses.
class MeshFilter : public Component {
  LT_OBJECT(MeshFilter)
 public:
  Mesh* sharedMesh() const { return shared_.get(); }
  void set_sharedMesh(Handle<Mesh> m) {
    shared_ = std::move(m);
    owned_ = false;
  }
  // This filter's own mesh: the shared one is copied the first time it is asked for, so that
  // changing it leaves other users of the shared mesh alone. Null without a mesh.
  Mesh* mesh();
  void set_mesh(Handle<Mesh> m) {
    shared_ = std::move(m);
    owned_ = true;
  }

 private:
  Handle<Mesh> shared_;
  bool owned_ = false;
};

}  // namespace lt
