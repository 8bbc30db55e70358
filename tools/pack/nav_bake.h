// Baking a navigation mesh entry from a content source: a mesh asset (".mesh", the JSON form of
// docs/assets.md) or a NavigationMesh file (anything else), whose triangles are the walkable
// surface. The entry holds the bake file of engine/nav/nav_mesh_data.h.
#pragma once

#include <filesystem>
#include <string>

#include "engine/nav/nav_mesh_data.h"

namespace lt::pack {

// The bake file's bytes; throws BuildError naming the source file and what is wrong with it.
std::string BakeNavMeshSource(const std::filesystem::path& file, const NavMeshBuildSettings& settings);

}  // namespace lt::pack
