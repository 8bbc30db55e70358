// Script bindings of the render folder: Bounds, Mesh, MeshFilter, and the renderers, materials,
// shaders, particle systems, trails and curve animations beside them. Serialised fields of the
// components come from their type declarations; only methods and properties are bound here.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/core/number_format.h"
#include "engine/math/bounds.h"
#include "engine/render/render_types.h"

namespace lt::bind {

namespace {
std::string Text(Vector3 v) {
  return "(" + FormatFixed(v.x, 2) + ", " + FormatFixed(v.y, 2) + ", " + FormatFixed(v.z, 2) + ")";
}

// Script tables count from 1: a bad index is named the way the script wrote it.
void CheckScriptTriangles(const std::vector<int>& t, size_t vertexCount) {
  std::string why = Mesh::CheckTriangles(t, vertexCount, 1);
  if (!why.empty()) throw std::invalid_argument(why);
}

void BindMesh(lua_State* L) {
  Class<Bounds>(L, "Bounds")
      .Constructor<>()
      .Constructor<Vector3, Vector3>()
      .Property("center", [](const Bounds& b) { return b.center; }, [](Bounds& b, Vector3 v) { b.center = v; })
      .Property("extents", [](const Bounds& b) { return b.extents; }, [](Bounds& b, Vector3 v) { b.extents = v; })
      .Property("size", &Bounds::size, &Bounds::set_size)
      .Property("min", &Bounds::min, [](Bounds& b, Vector3 v) { b.SetMinMax(v, b.max()); })
      .Property("max", &Bounds::max, [](Bounds& b, Vector3 v) { b.SetMinMax(b.min(), v); })
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .Method("Expand", &Bounds::Expand)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Encapsulate", [](Bounds& b, const Bounds& o) { b.Encapsulate(o); })
      .Meta("__eq", [](const Bounds& a, const Bounds& b) { return a == b; })
      .Meta("__tostring", [](const Bounds& b) { return "Center: " + Text(b.center) + ", Extents: " + Text(b.extents); });

  Class<Mesh, Object>(L, "Mesh")
      .Static("New", [] { return Mesh::Create(); })
      .Static("New",
              [](std::vector<Vector3> vertices, std::vector<int> triangles) {
                CheckScriptTriangles(triangles, vertices.size());
                return Mesh::Create(std::move(vertices), std::move(triangles));
              })
      .Property("vertices", &Mesh::vertices, [](Mesh& m, std::vector<Vector3> v) { m.set_vertices(std::move(v)); })
      .Property("triangles", &Mesh::triangles,
                [](Mesh& m, std::vector<int> t) {
                  CheckScriptTriangles(t, m.vertices().size());
                  m.set_triangles(std::move(t));
                })
      .Property("normals", &Mesh::normals, [](Mesh& m, std::vector<Vector3> n) { m.set_normals(std::move(n)); })
      .Property("uv", &Mesh::uv, [](Mesh& m, std::vector<Vector2> uv) { m.set_uv(std::move(uv)); })
      .Property("vertexCount", &Mesh::vertexCount)
      .Property("triangleCount", &Mesh::triangleCount)
      .Property("bounds", &Mesh::bounds, &Mesh::set_bounds)
      .Method("SetVertices", [](Mesh& m, std::vector<Vector3> v) { m.set_vertices(std::move(v)); })
      .Method("SetTriangles",
              [](Mesh& m, std::vector<int> t, std::optional<int> submesh) {
                if (submesh.value_or(0) != 0) throw std::invalid_argument("only submesh 0 exists");
                CheckScriptTriangles(t, m.vertices().size());
                m.set_triangles(std::move(t));
              })
      .Method("GetTriangles", [](const Mesh& m, std::optional<int>) { return m.triangles(); })
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("RecalculateNormals", &Mesh::RecalculateNormals)
      .Method("Clear", [](Mesh& m, std::optional<bool>) { m.Clear(); });

  Class<MeshFilter, Component>(L, "MeshFilter")
      .Property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh)
      .Property("mesh", [](MeshFilter& f) { return f.mesh(); }, &MeshFilter::set_mesh);
}
}  // namespace

void BindRender(lua_State* L) {
  RegisterRenderTypes();
  BindMesh(L);
}

}  // namespace lt::bind
