// NavMeshData: a baked navigation mesh (Recast from a triangle soup of walkable surface, into
// one Detour tile), and its file form.
//
// The file is ours, wrapped around Detour's tile bytes:
//   "LTNAVMSH"  8 bytes magic
//   u32         version (kNavMeshFileVersion)
//   6 x f32     bake settings: cellSize, cellHeight, agentRadius, agentHeight, agentClimb,
//               agentSlope (degrees)
//   u64         source checksum (FNV-1a 64 over the source vertices and triangle indices)
//   u32         Detour data length, u64 data checksum (FNV-1a 64 of the data)
//   ...         Detour tile data (the bytes dtCreateNavMeshData made)
// All numbers little-endian. Decode refuses a foreign or damaged file with an AssetError naming
// the file and the field at fault; a caller that knows its source passes the source checksum
// and a stale bake is refused the same way. The Detour bytes are also checked against their
// own header (magic, version, the section sizes that the counts imply) before Detour sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/bundle/bundle_format.h"
#include "engine/math/vector.h"

namespace lt {

class Mesh;

inline constexpr uint32_t kNavMeshFileVersion = 1;
inline constexpr char kNavMeshFileMagic[9] = "LTNAVMSH";

// Bake settings, in world units (metres) and degrees. Defaults are the conventional engine's.
struct NavMeshBuildSettings {
  float cellSize = 0.3f;     // voxel edge on the ground plane; smaller is finer and slower
  float cellHeight = 0.2f;   // voxel height
  float agentRadius = 0.5f;  // the walkable area is eroded by this much from walls and edges
  float agentHeight = 2.0f;  // clearance an agent needs under overhangs
  float agentClimb = 0.4f;   // the highest step an agent walks up
  float agentSlope = 45.0f;  // the steepest walkable slope
  bool operator==(const NavMeshBuildSettings&) const = default;
};

class NavMeshData : public Asset {
  LT_OBJECT(NavMeshData)
 public:
  // Bakes the walkable surface given as vertices and triangle corner indices (0-based). Throws
  // std::invalid_argument for bad indices or settings, and AssetError when Recast finds no
  // walkable polygon.
  static Handle<NavMeshData> Bake(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                                  const NavMeshBuildSettings& settings, std::string name = "NavMeshData");
  static Handle<NavMeshData> Bake(const Mesh& mesh, const NavMeshBuildSettings& settings);

  // The file form (above).
  std::string Encode() const;
  // Throws AssetError "<name>: <field> ..." for anything that is not a bake of this version
  // (and, with `expectedSource`, of that source).
  static Handle<NavMeshData> Decode(std::string_view bytes, std::string name,
                                    std::optional<uint64_t> expectedSource = std::nullopt);

  // FNV-1a 64 over the vertices' float bits and the indices: what a bake records of its source.
  static uint64_t SourceChecksum(const std::vector<Vector3>& vertices, const std::vector<int>& triangles);

  const NavMeshBuildSettings& settings() const { return settings_; }
  uint64_t sourceChecksum() const { return source_checksum_; }
  const std::string& tileData() const { return tile_; }
  int polygonCount() const;
  Vector3 boundsMin() const;
  Vector3 boundsMax() const;

 private:
  NavMeshBuildSettings settings_;
  uint64_t source_checksum_ = 0;
  std::string tile_;  // Detour tile bytes
};

template <class T>
struct AssetKindOf;
template <>
struct AssetKindOf<NavMeshData> {
  static constexpr AssetKind kind = AssetKind::NavMesh;
};

// Registers NavMeshData, NavMeshAgent and NavMeshSurface (and what they stand on); idempotent.
void RegisterNavTypes();

}  // namespace lt
