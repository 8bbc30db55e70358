// TriangleMesh: the triangles a MeshCollider tests against, with a bounding-volume hierarchy
// over them. The hierarchy is built once, when the mesh is made, and never changes: a changed
// mesh is a new TriangleMesh (MeshCollider makes one when its source mesh changes).
//
// The hierarchy is a flat array of nodes in depth-first order, split by the surface-area
// heuristic over binned centroids; leaves hold at most kLeafSize triangles. A ray visits the
// nearer child first and skips a node whose box starts beyond the best hit so far.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/physics/geometry.h"

namespace lt::physics {

class TriangleMesh {
 public:
  // Throws std::invalid_argument when the index count is not a multiple of 3 or an index is
  // outside the vertex list (the message names the index's position).
  static std::shared_ptr<const TriangleMesh> Make(std::vector<Vector3> vertices, std::vector<int> indices);

  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }
  int triangleCount() const { return static_cast<int>(indices_.size() / 3); }
  Triangle triangle(int i) const {
    return {vertices_[indices_[3 * i]], vertices_[indices_[3 * i + 1]], vertices_[indices_[3 * i + 2]]};
  }
  const Aabb& bounds() const { return nodes_.empty() ? empty_ : nodes_[0].box; }

  struct Hit {
    float t = 0;
    int triangle = -1;
    float u = 0, v = 0;
  };
  // The nearest triangle along origin + t * dir with t in [0, maxT] (dir need not be unit:
  // t is in its units). Both faces count.
  bool Raycast(Vector3 origin, Vector3 dir, float maxT, Hit* hit) const;
  // Calls fn for the triangles whose box meets `box` (a superset of the triangles that meet
  // it) until fn returns true; answers whether one did.
  bool Query(const Aabb& box, const std::function<bool(int)>& fn) const;
  // The same ray against every triangle (the reference the hierarchy is measured against).
  bool RaycastBruteForce(Vector3 origin, Vector3 dir, float maxT, Hit* hit) const;

  int nodeCount() const { return static_cast<int>(nodes_.size()); }

  static constexpr int kLeafSize = 4;

 private:
  struct Node {
    Aabb box;
    uint32_t first = 0;  // leaf: first entry in order_; inner: index of the right child
    uint32_t count = 0;  // leaf: number of triangles; inner: 0 (the left child follows)
  };
  void Build();
  std::vector<Vector3> vertices_;
  std::vector<int> indices_;
  std::vector<int> order_;  // triangle indices, leaf by leaf
  std::vector<Node> nodes_;
  Aabb empty_;
};

}  // namespace lt::physics
