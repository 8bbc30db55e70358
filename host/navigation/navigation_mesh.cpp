/*
 * Converts a navigation mesh between protobuf bytes and plain lists, copying indices in both
 * directions without judging them; the separate triangle check reports a bad corner as text, so
 * run it before using corners to index the vertices.
 */
#include "host/navigation/navigation_mesh.h"

#include <stdexcept>

#include "host/navigation/proto/navigation_mesh.pb.h"

namespace lt {

namespace {

NavVertex FromProto(const navigation::Vertex& v) { return {v.x(), v.y(), v.z()}; }

void ToProto(const NavVertex& v, navigation::Vertex* out) {
  out->set_x(v.x);
  out->set_y(v.y);
  out->set_z(v.z);
}

}  // namespace

NavigationMeshFile DecodeNavigationMesh(std::string_view bytes, const std::string& name) {
  navigation::NavigationMesh pb;
  if (!pb.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    throw std::runtime_error(name + ": not a NavigationMesh message");
  NavigationMeshFile m;
  m.vertices.reserve(pb.vertices_size());
  for (const auto& v : pb.vertices()) m.vertices.push_back(FromProto(v));
  m.triangles.reserve(pb.triangles_size());
  for (const auto& t : pb.triangles()) {
    // Neighbour numbers are copied as they stand, and the triangle check below does not cover them
    // either.
    NavTriangle tri{t.a(), t.b(), t.c(), {t.neighbour().begin(), t.neighbour().end()}};
    m.triangles.push_back(std::move(tri));
  }
  // Testing for presence keeps a missing vertex distinct from one at the origin.
  if (pb.has_position()) m.position = FromProto(pb.position());
  m.length = pb.length();
  m.valid.assign(pb.valid().begin(), pb.valid().end());
  if (pb.has_center()) m.center = FromProto(pb.center());
  if (pb.has_size()) m.size = FromProto(pb.size());
  m.rows = pb.rows();
  m.cols = pb.cols();
  return m;
}

std::string EncodeNavigationMesh(const NavigationMeshFile& m) {
  navigation::NavigationMesh pb;
  for (const NavVertex& v : m.vertices) ToProto(v, pb.add_vertices());
  for (const NavTriangle& t : m.triangles) {
    auto* o = pb.add_triangles();
    o->set_a(t.a);
    o->set_b(t.b);
    o->set_c(t.c);
    for (int n : t.neighbour) o->add_neighbour(n);
  }
  // Calling mutable_position marks the field as present, so it must happen only when there is a
  // value.
  if (m.position) ToProto(*m.position, pb.mutable_position());
  // A zero is left out because an absent number decodes to 0 again.
  if (m.length != 0) pb.set_length(m.length);
  for (bool b : m.valid) pb.add_valid(b);
  if (m.center) ToProto(*m.center, pb.mutable_center());
  if (m.size) ToProto(*m.size, pb.mutable_size());
  if (m.rows != 0) pb.set_rows(m.rows);
  if (m.cols != 0) pb.set_cols(m.cols);
  return pb.SerializeAsString();
}

// Stops at the first bad corner; a mesh without triangles passes. With 3 vertices the valid
// corners are 0 to 2, so b = 3 in the first triangle gives "triangle 0 corner b is 3, outside the
// 3 vertices".
std::string CheckNavigationMeshTriangles(const NavigationMeshFile& m) {
  // A signed count keeps the comparison with the int corners signed.
  const long long n = static_cast<long long>(m.vertices.size());
  for (size_t i = 0; i < m.triangles.size(); ++i) {
    const NavTriangle& t = m.triangles[i];
    const int corners[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k)
      if (corners[k] < 0 || corners[k] >= n)
        return "triangle " + std::to_string(i) + " corner " + "abc"[k] + " is " + std::to_string(corners[k]) +
               ", outside the " + std::to_string(n) + " vertices";
  }
  return {};
}

}  // namespace lt
