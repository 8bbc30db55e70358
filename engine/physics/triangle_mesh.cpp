// Building and walking the triangle hierarchy. The build works on an explicit stack of ranges,
// so no mesh, however degenerate, recurses deeply.
#include "engine/physics/triangle_mesh.h"

#include <algorithm>
#include <stdexcept>

namespace lt::physics {

// Checks each index before building, because triangle() looks vertices up unchecked. An empty
// index list is accepted and gives a mesh without nodes, which the hierarchy queries answer with
// false.
std::shared_ptr<const TriangleMesh> TriangleMesh::Make(std::vector<Vector3> vertices, std::vector<int> indices) {
  if (indices.size() % 3 != 0)
    throw std::invalid_argument("triangle index count " + std::to_string(indices.size()) + " is not a multiple of 3");
  for (size_t i = 0; i < indices.size(); ++i)
    if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size())
      throw std::invalid_argument("triangle index " + std::to_string(i) + " (" + std::to_string(indices[i]) +
                                  ") is outside the " + std::to_string(vertices.size()) + " vertices");
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->vertices_ = std::move(vertices);
  mesh->indices_ = std::move(indices);
  mesh->Build();
  return mesh;
}

// Splits ranges of order_ in place, so each leaf ends up as one contiguous run of triangle
// numbers. vertices_ and indices_ are not reordered, so the numbers reported in hits still refer
// to the caller's index list.
void TriangleMesh::Build() {
  const int n = triangleCount();
  nodes_.clear();
  order_.resize(n);
  if (n == 0) return;
  std::vector<Aabb> boxes(n);
  std::vector<Vector3> centroids(n);
  for (int i = 0; i < n; ++i) {
    Triangle t = triangle(i);
    boxes[i].Add(t.a);
    boxes[i].Add(t.b);
    boxes[i].Add(t.c);
    // The centre of the triangle's box stands in for its centroid; it is used only to sort
    // triangles into sides, never for the boxes.
    centroids[i] = boxes[i].center();
    order_[i] = i;
  }
  // An estimate, 52 nodes for 100 triangles. The array may still grow, so the loop addresses nodes
  // by index and holds no reference across push_back.
  nodes_.reserve(2 * static_cast<size_t>(n) / kLeafSize + 2);
  struct Range {
    uint32_t node, begin, end, depth;
  };
  std::vector<Range> stack;
  nodes_.push_back({});
  stack.push_back({0, 0, static_cast<uint32_t>(n), 0});
  constexpr int kBins = 12;
  constexpr uint32_t kSahDepth = 48;
  while (!stack.empty()) {
    Range r = stack.back();
    stack.pop_back();
    Aabb box, cbox;
    for (uint32_t i = r.begin; i < r.end; ++i) {
      box.Add(boxes[order_[i]]);
      cbox.Add(centroids[order_[i]]);
    }
    nodes_[r.node].box = box;
    uint32_t count = r.end - r.begin;
    auto leaf = [&] {
      nodes_[r.node].first = r.begin;
      nodes_[r.node].count = count;
    };
    if (count <= static_cast<uint32_t>(kLeafSize)) {
      leaf();
      continue;
    }
    // The widest centroid axis, binned; the split with the lowest surface-area cost.
    Vector3 ext = cbox.size();
    int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    float lo = cbox.min[axis], width = ext[axis];
    // Stands as the split when all centroids coincide. The count is above kLeafSize here, so both
    // halves are non-empty.
    uint32_t mid = r.begin + count / 2;
    // Past kSahDepth levels the split is by count, so the tree is never deeper than about
    // kSahDepth + log2(n): the ray walk's fixed stack always suffices.
    if (width > 0 && r.depth < kSahDepth) {
      struct Bin {
        Aabb box;
        uint32_t count = 0;
      } bins[kBins];
      auto binOf = [&](int tri) {
        // With lo 0 and width 6, a centroid at 3 falls in bin 6. One at 6 computes 12, which the
        // clamp brings back to the last bin, 11.
        int b = static_cast<int>((centroids[tri][axis] - lo) / width * kBins);
        return std::clamp(b, 0, kBins - 1);
      };
      for (uint32_t i = r.begin; i < r.end; ++i) {
        Bin& b = bins[binOf(order_[i])];
        b.box.Add(boxes[order_[i]]);
        ++b.count;
      }
      float rightArea[kBins];
      uint32_t rightCount[kBins];
      Aabb acc;
      uint32_t accCount = 0;
      // Sweeps from the right so that rightArea[b] and rightCount[b] cover bins b to 11. Entry 0
      // stays unset; the sweep below starts at 1 and never reads it.
      for (int b = kBins - 1; b > 0; --b) {
        acc.Add(bins[b].box);
        accCount += bins[b].count;
        rightArea[b] = acc.SurfaceArea();
        rightCount[b] = accCount;
      }
      float bestCost = INFINITY;
      int bestSplit = -1;
      acc = Aabb();
      accCount = 0;
      for (int b = 1; b < kBins; ++b) {
        acc.Add(bins[b - 1].box);
        accCount += bins[b - 1].count;
        // A split with an empty side is no split; skipping it ensures that the chosen one divides
        // the range.
        if (accCount == 0 || rightCount[b] == 0) continue;
        float cost = acc.SurfaceArea() * accCount + rightArea[b] * rightCount[b];
        if (cost < bestCost) {
          bestCost = cost;
          bestSplit = b;
        }
      }
      if (bestSplit > 0) {
        // Uses the same binOf as the counting pass, so the triangles fall on the sides the cost
        // was computed for.
        auto it = std::partition(order_.begin() + r.begin, order_.begin() + r.end,
                                 [&](int tri) { return binOf(tri) < bestSplit; });
        mid = static_cast<uint32_t>(it - order_.begin());
      }
    }
    if (mid == r.begin || mid == r.end || r.depth >= kSahDepth) {
      // All centroids in one place, or deep enough: halve by count around the median centroid.
      mid = r.begin + count / 2;
      // Only the median has to be in place, with smaller centroids before it and larger ones
      // after, so a full sort is not needed.
      std::nth_element(order_.begin() + r.begin, order_.begin() + mid, order_.begin() + r.end,
                       [&](int a, int b) { return centroids[a][axis] < centroids[b][axis]; });
    }
    uint32_t left = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    uint32_t right = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({});
    // Children are stored as a pair: the left at `first`, the right just after it.
    nodes_[r.node].first = left;
    nodes_[r.node].count = 0;
    // The right range is pushed first, so the left one is split next.
    stack.push_back({right, mid, r.end, r.depth + 1});
    stack.push_back({left, r.begin, mid, r.depth + 1});
  }
}

bool TriangleMesh::Raycast(Vector3 origin, Vector3 dir, float maxT, Hit* hit) const {
  if (nodes_.empty()) return false;
  // Comparing with 0 also catches negative zero, so a ray parallel to an axis gets positive
  // infinity for either sign.
  auto inv = [](float d) { return d == 0 ? INFINITY : 1.0f / d; };
  Vector3 invDir{inv(dir.x), inv(dir.y), inv(dir.z)};
  float best = maxT;
  bool found = false;
  float t0, t1;
  if (!RayAabb(origin, invDir, nodes_[0].box, best, &t0, &t1)) return false;
  uint32_t stack[128];
  int sp = 0;
  stack[sp++] = 0;
  while (sp > 0) {
    const Node& node = nodes_[stack[--sp]];
    if (node.count > 0) {
      for (uint32_t i = node.first; i < node.first + node.count; ++i) {
        float t, u, v;
        // Passing best as the limit makes each accepted hit shorten the ray, so the last one
        // written to hit is the nearest. Without a hit, the caller's value is left as it was.
        if (RayTriangle(origin, dir, triangle(order_[i]), best, &t, &u, &v)) {
          best = t;
          found = true;
          *hit = {t, order_[i], u, v};
        }
      }
      continue;
    }
    uint32_t a = node.first, b = node.first + 1;
    float ta, tb, ex;
    // Boxes are tested when pushed, not again when popped. A node that waited while best shrank is
    // still opened, but its triangles are held to the new limit.
    bool ha = RayAabb(origin, invDir, nodes_[a].box, best, &ta, &ex);
    bool hb = RayAabb(origin, invDir, nodes_[b].box, best, &tb, &ex);
    if (ha && hb) {  // the nearer one is popped first
      if (ta > tb) std::swap(a, b);
      // An inner node pops one entry and pushes at most two, so the stack grows by at most one per
      // level. A million triangles need about 48 + 20 levels, well under 128.
      if (sp + 2 > 128) return found;  // deeper than any built tree; bounded all the same
      stack[sp++] = b;
      stack[sp++] = a;
    } else if (ha || hb) {
      if (sp + 1 > 128) return found;
      stack[sp++] = ha ? a : b;
    }
  }
  return found;
}

// The box is tested per node, not per triangle, so fn may also receive triangles of an overlapping
// leaf that lie outside the box themselves. The order follows the tree, not the triangle numbers.
bool TriangleMesh::Query(const Aabb& box, const std::function<bool(int)>& fn) const {
  if (nodes_.empty()) return false;
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    const Node& node = nodes_[stack.back()];
    stack.pop_back();
    if (!node.box.Overlaps(box)) continue;
    if (node.count > 0) {
      for (uint32_t i = node.first; i < node.first + node.count; ++i)
        if (fn(order_[i])) return true;
    } else {
      stack.push_back(node.first);
      stack.push_back(node.first + 1);
    }
  }
  return false;
}

// Reports triangle numbers in the same numbering as Raycast, so the two results can be compared
// directly.
bool TriangleMesh::RaycastBruteForce(Vector3 origin, Vector3 dir, float maxT, Hit* hit) const {
  float best = maxT;
  bool found = false;
  for (int i = 0; i < triangleCount(); ++i) {
    float t, u, v;
    if (RayTriangle(origin, dir, triangle(i), best, &t, &u, &v)) {
      best = t;
      found = true;
      *hit = {t, i, u, v};
    }
  }
  return found;
}

}  // namespace lt::physics
