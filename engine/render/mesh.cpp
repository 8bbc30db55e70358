/*
 * Stores, checks and edits triangle meshes, and gives a mesh filter its own copy on demand.
 * Geometry setters check their input first, so a refused call leaves the old arrays in place;
 * after that they store the data, refresh what depends on it and bump the revision. Decoding turns
 * JSON into plain arrays with errors tied to a member, then goes through the same geometry setter.
 * Normals and uv are checked against the vertex count, so the vertices must be in place first.
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/assets/json_reader.h"

namespace lt {

Handle<Mesh> Mesh::Create(std::string name) {
  Handle<Mesh> m = MakeObject<Mesh>();
  m->set_name(std::move(name));
  return m;
}

Handle<Mesh> Mesh::Create(std::vector<Vector3> vertices, std::vector<int> triangles, std::string name) {
  Handle<Mesh> m = Create(std::move(name));
  m->SetGeometry(std::move(vertices), std::move(triangles));
  return m;
}

// Copies the arrays directly, since the source already keeps the invariants, and keeps bounds set
// by hand, which SetGeometry would recompute. The copy's revision starts again at 0, so revisions
// of two meshes can't be compared.
Handle<Mesh> Mesh::Clone() const {
  Handle<Mesh> m = Create(name());
  m->vertices_ = vertices_;
  m->triangles_ = triangles_;
  m->normals_ = normals_;
  m->uv_ = uv_;
  m->bounds_ = bounds_;
  return m;
}

// Returns the reason instead of throwing, so each caller picks its own error. `base` shifts only
// the reported position, not the index value. With 4 vertices, 3 passes and 4 fails; an empty list
// always passes.
std::string Mesh::CheckTriangles(const std::vector<int>& triangles, size_t vertexCount, int base) {
  if (triangles.size() % 3 != 0)
    return "the triangle list has " + std::to_string(triangles.size()) + " indices, not a multiple of 3";
  if (triangles.size() > kMaxMeshIndices) return "more than " + std::to_string(kMaxMeshIndices) + " triangle indices";
  for (size_t i = 0; i < triangles.size(); ++i) {
    int t = triangles[i];
    if (t < 0 || static_cast<size_t>(t) >= vertexCount)
      return "triangle index " + std::to_string(i + static_cast<size_t>(base)) + " is " + std::to_string(t) +
             ", outside the " + std::to_string(vertexCount) + " vertices";
  }
  return {};
}

namespace {
void CheckVertices(const std::vector<Vector3>& v) {
  if (v.size() > kMaxMeshVertices)
    throw std::invalid_argument("more than " + std::to_string(kMaxMeshVertices) + " vertices");
  for (size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z))
      throw std::invalid_argument("vertex " + std::to_string(i) + " is not finite");
}
}  // namespace

// The indices are checked against the incoming vertices, not the stored ones, so a mesh that uses
// vertex 3 can be replaced by one with 3 vertices in a single call, which set_vertices would
// refuse.
void Mesh::SetGeometry(std::vector<Vector3> v, std::vector<int> t) {
  CheckVertices(v);
  std::string why = CheckTriangles(t, v.size());
  if (!why.empty()) throw std::invalid_argument(why);
  vertices_ = std::move(v);
  triangles_ = std::move(t);
  // Only the counts are compared: normals of the same count survive a change of shape until
  // RecalculateNormals is called.
  if (normals_.size() != vertices_.size()) normals_.clear();
  if (uv_.size() != vertices_.size()) uv_.clear();
  RecalculateBounds();
  ++revision_;
}

// While triangles remain, an empty vertex list is refused; use Clear to empty the mesh.
void Mesh::set_vertices(std::vector<Vector3> v) {
  CheckVertices(v);
  for (size_t i = 0; i < triangles_.size(); ++i)
    if (static_cast<size_t>(triangles_[i]) >= v.size())
      throw std::invalid_argument("the triangles use vertex " + std::to_string(triangles_[i]) + " (triangle index " +
                                  std::to_string(i) + ") but only " + std::to_string(v.size()) + " vertices are given");
  vertices_ = std::move(v);
  if (normals_.size() != vertices_.size()) normals_.clear();
  if (uv_.size() != vertices_.size()) uv_.clear();
  RecalculateBounds();
  ++revision_;
}

// Bounds cover every vertex, used by a triangle or not, so they need no update here.
void Mesh::set_triangles(std::vector<int> t) {
  std::string why = CheckTriangles(t, vertices_.size());
  if (!why.empty()) throw std::invalid_argument(why);
  triangles_ = std::move(t);
  ++revision_;
}

void Mesh::set_normals(std::vector<Vector3> n) {
  if (!n.empty() && n.size() != vertices_.size())
    throw std::invalid_argument(std::to_string(n.size()) + " normals for " + std::to_string(vertices_.size()) +
                                " vertices");
  normals_ = std::move(n);
  ++revision_;
}

void Mesh::set_uv(std::vector<Vector2> uv) {
  if (!uv.empty() && uv.size() != vertices_.size())
    throw std::invalid_argument(std::to_string(uv.size()) + " uv for " + std::to_string(vertices_.size()) +
                                " vertices");
  uv_ = std::move(uv);
  ++revision_;
}

void Mesh::Clear() {
  vertices_.clear();
  triangles_.clear();
  normals_.clear();
  uv_.clear();
  bounds_ = Bounds();
  // The count goes on rather than back to 0, so a cache holding an earlier revision still sees a
  // change.
  ++revision_;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex keeps the origin out of the box: x values 5 and 7 give 5..7, not
  // 0..7.
  Vector3 lo = vertices_[0], hi = vertices_[0];
  for (const Vector3& p : vertices_) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  bounds_.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size());
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    // The cross product is left unnormalised, so its length (twice the face's area) weights the
    // sum: a right triangle with legs 1 and 1 adds length 1, one with legs 2 and 2 adds 4. Vertex
    // order decides which way it points.
    Vector3 f = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    n[a] += f;
    n[b] += f;
    n[c] += f;
  }
  for (Vector3& v : n) v = v.normalized();
  normals_ = std::move(n);
  ++revision_;
}

Handle<Mesh> Mesh::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"vertices", "triangles", "normals", "uv"});
  auto numbers = [&](const char* key, size_t per, size_t cap) {
    const nlohmann::json& a = root.Array(key);
    if (a.size() % per != 0)
      root.Fail(key, "has " + std::to_string(a.size()) + " numbers, not a multiple of " + std::to_string(per));
    if (a.size() / per > cap) root.Fail(key, "too many entries");
    std::vector<float> out;
    out.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      if (!a[i].is_number()) root.Fail(std::string(key) + "[" + std::to_string(i) + "]", "expects a number");
      double d = a[i].get<double>();
      // Tested as a double before narrowing: 1e39 is finite here but does not fit a float.
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        root.Fail(std::string(key) + "[" + std::to_string(i) + "]", "is not a finite number");
      out.push_back(static_cast<float>(d));
    }
    return out;
  };
  std::vector<float> v = numbers("vertices", 3, kMaxMeshVertices);
  std::vector<Vector3> vertices;
  vertices.reserve(v.size() / 3);
  for (size_t i = 0; i < v.size(); i += 3) vertices.push_back({v[i], v[i + 1], v[i + 2]});

  const nlohmann::json& t = root.Array("triangles");
  if (t.size() > kMaxMeshIndices) root.Fail("triangles", "too many entries");
  std::vector<int> triangles;
  triangles.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (!t[i].is_number_integer()) root.Fail("triangles[" + std::to_string(i) + "]", "expects an integer");
    // Read as 64 bits so that 4294967296 is refused instead of wrapping to index 0.
    int64_t x = t[i].get<int64_t>();
    if (x < 0 || static_cast<uint64_t>(x) >= vertices.size())
      root.Fail("triangles[" + std::to_string(i) + "]",
                "is " + std::to_string(x) + ", outside the " + std::to_string(vertices.size()) + " vertices");
    triangles.push_back(static_cast<int>(x));
  }
  if (triangles.size() % 3 != 0)
    root.Fail("triangles", "has " + std::to_string(triangles.size()) + " indices, not a multiple of 3");

  Handle<Mesh> m = Create(std::move(name));
  m->SetGeometry(std::move(vertices), std::move(triangles));
  if (root.Has("normals")) {
    std::vector<float> n = numbers("normals", 3, kMaxMeshVertices);
    // Unlike set_normals, an empty array is refused here if there are vertices; leave the member
    // out instead.
    if (n.size() / 3 != m->vertices_.size())
      root.Fail("normals",
                std::to_string(n.size() / 3) + " normals for " + std::to_string(m->vertices_.size()) + " vertices");
    for (size_t i = 0; i < n.size(); i += 3) m->normals_.push_back({n[i], n[i + 1], n[i + 2]});
  }
  if (root.Has("uv")) {
    std::vector<float> u = numbers("uv", 2, kMaxMeshVertices);
    if (u.size() / 2 != m->vertices_.size())
      root.Fail("uv", std::to_string(u.size() / 2) + " uv for " + std::to_string(m->vertices_.size()) + " vertices");
    for (size_t i = 0; i < u.size(); i += 2) m->uv_.push_back({u[i], u[i + 1]});
  }
  return m;
}

// The copy replaces the shared handle, so sharedMesh() returns it too from then on. Later calls
// reuse it until set_sharedMesh clears the flag; a mesh given through set_mesh is never copied.
Mesh* MeshFilter::mesh() {
  if (!shared_) return nullptr;
  if (!owned_) {
    shared_ = shared_->Clone();
    owned_ = true;
  }
  return shared_.get();
}

}  // namespace lt
