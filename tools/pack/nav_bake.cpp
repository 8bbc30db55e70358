/*
 * Reads a navigation mesh source whole, decodes it by extension into one flat vertex list and one
 * index list, and bakes and encodes both through a single path.
 */
#include "tools/pack/nav_bake.h"

#include <fstream>
#include <sstream>

#include "engine/render/mesh.h"
#include "host/navigation/navigation_mesh.h"
#include "tools/pack/content_build.h"

namespace lt::pack {

std::string BakeNavMeshSource(const std::filesystem::path& file, const NavMeshBuildSettings& settings) {
  const std::string where = "'" + file.string() + "'";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BuildError(where + ": cannot read the navigation mesh source");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  try {
    // The comparison is exact and case-sensitive, so "a.MESH" is decoded as a NavigationMesh file.
    if (file.extension() == ".mesh") {
      Handle<Mesh> m = Mesh::Decode(bytes, file.filename().string());
      vertices = m->vertices();
      triangles = m->triangles();
    } else {
      NavigationMeshFile nm = DecodeNavigationMesh(bytes, file.filename().string());
      // A non-empty result is the reason for rejection; throwing it here lets the handler below
      // prefix the source path.
      if (std::string why = CheckNavigationMeshTriangles(nm); !why.empty()) throw std::runtime_error(why);
      for (const NavVertex& v : nm.vertices) vertices.push_back({v.x, v.y, v.z});
      for (const NavTriangle& t : nm.triangles) triangles.insert(triangles.end(), {t.a, t.b, t.c});
    }
    return NavMeshData::Bake(vertices, triangles, settings, file.filename().string())->Encode();
  } catch (const std::exception& e) {
    // Decoders and the baker get only the file name, so the full path is added here.
    throw BuildError(where + ": navigation mesh bake: " + e.what());
  }
}

}  // namespace lt::pack
