/*
 * Turns a triangle surface into one Detour tile and keeps it with the bake settings and a checksum
 * of its source. Bake runs Recast's stages in order, from voxels through regions and contours to
 * polygons, and has Detour pack the result into bytes. Encode writes a fixed-size header before
 * those bytes; Decode reads the same fields in the same order and throws when a check fails. Both
 * Bake and Decode fill tile_, and the polygon count and bounds are read back from its header.
 */
#include "engine/nav/nav_mesh_data.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/render/mesh.h"

namespace lt {

namespace {

// Magic, version, six float settings, source checksum, tile length and tile checksum: 56 bytes. It
// must change together with Encode and Decode.
constexpr size_t kHeaderSize = 8 + 4 + 6 * 4 + 8 + 4 + 8;
// A tile bigger than this is refused before anything is allocated for it.
constexpr uint32_t kMaxTileBytes = 256u * 1024 * 1024;

// Mixes in one byte at a time. Passing an earlier result as h continues that hash over further
// data, as SourceChecksum does. Saved files hold these sums, so a change to either constant makes
// them fail to load.
uint64_t Fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

template <class T>
void Put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the hosts we build for are little-endian
  out.append(b, sizeof(T));
}

// Reads at `at` and moves it on, without a bounds check: the caller must have made sure that the
// bytes are there. memcpy allows for data that is not aligned for T.
template <class T>
T Get(std::string_view in, size_t& at) {
  T v;
  std::memcpy(&v, in.data() + at, sizeof(T));
  at += sizeof(T);
  return v;
}

void CheckSettings(const NavMeshBuildSettings& s) {
  auto positive = [](float v, const char* n) {
    // Written as !(v > 0) so that NaN, for which each comparison is false, is refused too.
    if (!(v > 0) || !std::isfinite(v))
      throw std::invalid_argument(std::string("bake setting ") + n + " must be a positive number");
  };
  positive(s.cellSize, "cellSize");
  positive(s.cellHeight, "cellHeight");
  positive(s.agentHeight, "agentHeight");
  if (!(s.agentRadius >= 0) || !std::isfinite(s.agentRadius))
    throw std::invalid_argument("bake setting agentRadius must be 0 or more");
  if (!(s.agentClimb >= 0) || !std::isfinite(s.agentClimb))
    throw std::invalid_argument("bake setting agentClimb must be 0 or more");
  if (!(s.agentSlope >= 0 && s.agentSlope <= 90))
    throw std::invalid_argument("bake setting agentSlope must be within 0..90");
}

// Rounds up to a multiple of 4, as Detour pads each section of a tile: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// Why the Detour tile bytes cannot be handed to Detour, or empty. Detour trusts every count and
// index of a tile; these are the ones it follows.
std::string CheckTile(std::string_view t) {
  // The header must be there in full before any of its counts can be read.
  if (t.size() < sizeof(dtMeshHeader)) return "tile: shorter than its header";
  dtMeshHeader h;
  std::memcpy(&h, t.data(), sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC) return "tile.magic: not a Detour tile";
  if (h.version != DT_NAVMESH_VERSION)
    return "tile.version: " + std::to_string(h.version) + " is not " + std::to_string(DT_NAVMESH_VERSION);
  const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
  // Bounded before the size sum below, so that a negative count does not turn into a huge unsigned
  // size.
  for (int c : counts)
    if (c < 0 || c > (1 << 24)) return "tile: a count is out of range";
  if (h.offMeshConCount != 0) return "tile.offMeshConCount: off-mesh links are not baked by this version";
  if (h.detailMeshCount != h.polyCount) return "tile.detailMeshCount: not one per polygon";
  // Sections in the order in which Detour lays them out. The sum must equal the tile's size
  // exactly, which keeps the pointers computed from these counts within the data.
  const size_t size = Align4(sizeof(dtMeshHeader)) + Align4(sizeof(float) * 3 * h.vertCount) +
                      Align4(sizeof(dtPoly) * h.polyCount) + Align4(sizeof(dtLink) * h.maxLinkCount) +
                      Align4(sizeof(dtPolyDetail) * h.detailMeshCount) + Align4(sizeof(float) * 3 * h.detailVertCount) +
                      Align4(4 * size_t(h.detailTriCount)) + Align4(sizeof(dtBVNode) * h.bvNodeCount);
  if (size != t.size())
    return "tile: its counts give " + std::to_string(size) + " bytes, it has " + std::to_string(t.size());
  const char* p = t.data() + Align4(sizeof(dtMeshHeader)) + Align4(sizeof(float) * 3 * h.vertCount);
  for (int i = 0; i < h.polyCount; ++i) {
    dtPoly poly;
    std::memcpy(&poly, p + i * sizeof(dtPoly), sizeof poly);
    if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
      return "tile.polys: a polygon's corner count is out of range";
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= h.vertCount) return "tile.polys: a corner index is out of range";
      const unsigned short n = poly.neis[j];
      // Neighbours are numbered from 1, with 0 for a border edge, so polyCount itself is a valid
      // value. Numbers with DT_EXT_LINK set refer to a tile side, not to a polygon.
      if (n != 0 && !(n & DT_EXT_LINK) && n > h.polyCount) return "tile.polys: a neighbour index is out of range";
    }
  }
  const size_t linksBytes = Align4(sizeof(dtLink) * h.maxLinkCount);
  const char* d = p + Align4(sizeof(dtPoly) * h.polyCount) + linksBytes;
  const char* tris =
      d + Align4(sizeof(dtPolyDetail) * h.detailMeshCount) + Align4(sizeof(float) * 3 * h.detailVertCount);
  for (int i = 0; i < h.detailMeshCount; ++i) {
    dtPolyDetail pd;
    std::memcpy(&pd, d + i * sizeof(dtPolyDetail), sizeof pd);
    dtPoly poly;
    std::memcpy(&poly, p + i * sizeof(dtPoly), sizeof poly);
    // Added as size_t, so a large base plus a count cannot wrap around and pass.
    if (size_t(pd.vertBase) + pd.vertCount > size_t(h.detailVertCount) ||
        size_t(pd.triBase) + pd.triCount > size_t(h.detailTriCount))
      return "tile.detailMeshes: a detail range is out of range";
    // A detail corner below the polygon's corner count names a polygon corner, and a higher one
    // names a detail vertex. With 4 corners and 2 detail vertices, 0 to 5 are valid.
    for (size_t t = pd.triBase; t < size_t(pd.triBase) + pd.triCount; ++t)
      for (int k = 0; k < 3; ++k)
        if (static_cast<unsigned char>(tris[t * 4 + k]) >= poly.vertCount + pd.vertCount)
          return "tile.detailTris: a corner index is out of range";
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, tris + Align4(4 * size_t(h.detailTriCount)) + i * sizeof(dtBVNode), sizeof n);
    // A value of 0 or more is a leaf's polygon index; a negative one is how many nodes to skip to
    // get past a subtree.
    if (n.i >= 0 ? n.i >= h.polyCount : -n.i > h.bvNodeCount) return "tile.bvTree: a node index is out of range";
  }
  return {};
}

// Deleter that carries Recast's free function in its type. The Recast objects in Bake are thus
// released on each way out, including a throw.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, Freer<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield, Freer<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, Freer<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, Freer<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr = std::unique_ptr<rcPolyMeshDetail, Freer<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

}  // namespace

// Depends on the order of vertices and triangles and on exact float bits, so a reordered mesh
// counts as a different source. The bake settings are not part of it.
uint64_t NavMeshData::SourceChecksum(const std::vector<Vector3>& vertices, const std::vector<int>& triangles) {
  uint64_t h = Fnv(nullptr, 0);
  for (const Vector3& v : vertices) {
    const float f[3] = {v.x, v.y, v.z};
    h = Fnv(f, sizeof f, h);
  }
  for (int i : triangles) h = Fnv(&i, sizeof i, h);
  return h;
}

Handle<NavMeshData> NavMeshData::Bake(const Mesh& mesh, const NavMeshBuildSettings& settings) {
  return Bake(mesh.vertices(), mesh.triangles(), settings, mesh.name());
}

Handle<NavMeshData> NavMeshData::Bake(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                                      const NavMeshBuildSettings& s, std::string name) {
  CheckSettings(s);
  // Done before the indices are used, since the slope test below reads vertices through them
  // directly.
  if (std::string why = Mesh::CheckTriangles(triangles, vertices.size()); !why.empty())
    throw std::invalid_argument(why);
  if (triangles.empty()) throw std::invalid_argument("no triangles to bake");
  const int nv = static_cast<int>(vertices.size());
  const int nt = static_cast<int>(triangles.size() / 3);
  std::vector<float> verts;
  verts.reserve(vertices.size() * 3);
  for (const Vector3& v : vertices) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      throw std::invalid_argument("a vertex is not finite");
    verts.insert(verts.end(), {v.x, v.y, v.z});
  }

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentSlope;
  // Sizes in whole voxels, rounded against the agent: height and radius up, climb down. With cells
  // of 0.25, a height of 1.8 becomes 8 cells (7.2), a climb of 0.6 becomes 2 (2.4) and a radius of
  // 0.6 becomes 3 (2.4).
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  cfg.maxSimplificationError = 1.3f;
  // Region limits count cells, not world units: at a cell size of 0.25, 64 cells cover 4 square
  // units, so a finer grid lets smaller islands through.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Matches DT_VERTS_PER_POLYGON, the most corners a Detour polygon can have.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6.0f * s.cellSize;
  cfg.detailSampleMaxError = 1.0f * s.cellHeight;
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  // One cell of margin round the surface: Recast's rasteriser walks off a grid with no rows
  // (a surface with no extent along x or z).
  cfg.bmin[0] -= cfg.cs;
  cfg.bmin[2] -= cfg.cs;
  cfg.bmax[0] += cfg.cs;
  cfg.bmax[2] += cfg.cs;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Multiplied as double because the product can exceed an int: 65536 by 65536 cells would
  // overflow. The limit equals a grid of 8192 by 8192.
  if (double(cfg.width) * cfg.height > 64.0 * 1024 * 1024)
    throw std::invalid_argument("the surface is too large for cell size " + std::to_string(s.cellSize));

  // Walkable by slope whichever way a triangle is wound: sources differ in their winding, and a
  // surface seen from below is still a floor for a navigation mesh.
  const float cosSlope = std::cos(s.agentSlope / 180.0f * 3.14159265f);
  std::vector<unsigned char> areas(nt, RC_NULL_AREA);
  for (int i = 0; i < nt; ++i) {
    const float* a = &verts[triangles[i * 3] * 3];
    const float* b = &verts[triangles[i * 3 + 1] * 3];
    const float* c = &verts[triangles[i * 3 + 2] * 3];
    const float e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The normal's share along y is the cosine of the slope, and fabs ignores the winding. With a
    // limit of 45 degrees (0.707), a normal of (0, -2, 1) gives 2 / 2.236 = 0.894 and is walkable.
    // A triangle without area has length 0 and stays unwalkable.
    if (len > 0 && std::fabs(n[1]) / len >= cosSlope) areas[i] = RC_WALKABLE_AREA;
  }

  rcContext ctx(false);
  HeightfieldPtr solid(rcAllocHeightfield());
  CompactPtr chf(rcAllocCompactHeightfield());
  ContoursPtr cset(rcAllocContourSet());
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  // Used as a step that does not return. It reads `name` by reference, so `name` may only be moved
  // away after the last call.
  auto fail = [&](const char* step) { detail::ThrowAsset(name, std::string("bake failed at ") + step); };
  if (!solid || !chf || !cset || !pmesh || !dmesh) fail("allocation");
  if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    fail("heightfield");
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, triangles.data(), areas.data(), nt, *solid, cfg.walkableClimb))
    fail("rasterizing");
  // These filters change which spans are walkable, so they run before compacting, which carries
  // over just the walkable ones.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) fail("compacting");
  // Not needed once compacted; released early to lower the peak memory of the later stages.
  solid.reset();
  // Pulls the walkable area in from walls and ledges by the agent's radius, so that its centre can
  // follow the polygon edges. A radius of 0 skips the step.
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) fail("eroding");
  // The region step grows its regions from this distance field, so it has to come first.
  if (!rcBuildDistanceField(&ctx, *chf)) fail("distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) fail("regions");
  if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) fail("contours");
  if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) fail("polygons");
  if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    fail("detail mesh");
  // Recast does not treat an empty result as an error, so it is reported here with its likely
  // causes.
  if (pmesh->npolys == 0)
    detail::ThrowAsset(name, "no walkable polygon (the surface is too small, too steep or too narrow for the agent)");
  if (pmesh->nverts >= 0xffff) detail::ThrowAsset(name, "too many polygon corners for one tile");
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Area 0 ("Walkable") and its mask bit; the query filter includes polygons by mask.
    pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
    // Cleared only after the line above has read it to choose the flag.
    pmesh->areas[i] = 0;
  }

  // Recast's polygons lie on the tops of their voxels, up to one cell height above the surface
  // they came from; one cell down puts them on (or just under) it, where agents and sampled
  // points are expected.
  pmesh->bmin[1] -= cfg.ch;
  // Polygon corners are stored as cell counts from bmin, so moving the bounds moves them all.
  // Detail vertices hold world coordinates and need the shift one by one.
  pmesh->bmax[1] -= cfg.ch;
  for (int i = 0; i < dmesh->nverts; ++i) dmesh->verts[i * 3 + 1] -= cfg.ch;

  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  // World units here, unlike the cell counts in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* out = nullptr;
  int outSize = 0;
  if (!dtCreateNavMeshData(&p, &out, &outSize)) fail("Detour data");
  Handle<NavMeshData> d = MakeObject<NavMeshData>();
  d->set_name(std::move(name));
  d->settings_ = s;
  d->source_checksum_ = SourceChecksum(vertices, triangles);
  // Copied into the string because the buffer belongs to Detour's allocator and must go back
  // through dtFree.
  d->tile_.assign(reinterpret_cast<const char*>(out), outSize);
  dtFree(out);
  return d;
}

std::string NavMeshData::Encode() const {
  std::string out(kNavMeshFileMagic, 8);
  Put<uint32_t>(out, kNavMeshFileVersion);
  for (float f : {settings_.cellSize, settings_.cellHeight, settings_.agentRadius, settings_.agentHeight,
                  settings_.agentClimb, settings_.agentSlope})
    Put<float>(out, f);
  Put<uint64_t>(out, source_checksum_);
  Put<uint32_t>(out, static_cast<uint32_t>(tile_.size()));
  // Covers the tile bytes alone; the settings in the header are checked by value when read.
  Put<uint64_t>(out, Fnv(tile_.data(), tile_.size()));
  out += tile_;
  return out;
}

Handle<NavMeshData> NavMeshData::Decode(std::string_view in, std::string name, std::optional<uint64_t> expectedSource) {
  // Get does not check bounds, so the whole header must be present before the first read. This
  // also keeps the later subtraction of kHeaderSize from wrapping.
  if (in.size() < kHeaderSize)
    detail::ThrowAsset(name, "header: " + std::to_string(in.size()) + " bytes, a navigation mesh file has at least " +
                                 std::to_string(kHeaderSize));
  if (in.substr(0, 8) != std::string_view(kNavMeshFileMagic, 8))
    detail::ThrowAsset(name, "magic: not a navigation mesh file");
  size_t at = 8;
  const uint32_t version = Get<uint32_t>(in, at);
  // Tested before the other fields are read, since their layout belongs to this version.
  if (version != kNavMeshFileVersion)
    detail::ThrowAsset(name, "version: " + std::to_string(version) + ", this build reads version " +
                                 std::to_string(kNavMeshFileVersion) + " (bake it again)");
  NavMeshBuildSettings s;
  s.cellSize = Get<float>(in, at);
  s.cellHeight = Get<float>(in, at);
  s.agentRadius = Get<float>(in, at);
  s.agentHeight = Get<float>(in, at);
  s.agentClimb = Get<float>(in, at);
  s.agentSlope = Get<float>(in, at);
  try {
    CheckSettings(s);
  } catch (const std::invalid_argument& e) {
    detail::ThrowAsset(name, std::string("settings: ") + e.what());
  }
  const uint64_t source = Get<uint64_t>(in, at);
  // Without an expected checksum the stale check is skipped, and the stored value is simply kept.
  if (expectedSource && source != *expectedSource)
    detail::ThrowAsset(name, "sourceChecksum: the bake is of another source (stale; bake it again)");
  const uint32_t length = Get<uint32_t>(in, at);
  const uint64_t sum = Get<uint64_t>(in, at);
  // The tile must fill the rest of the input exactly, so both a cut-off file and trailing bytes
  // are refused: a file of 1056 bytes needs a length of 1000.
  if (length > kMaxTileBytes || length != in.size() - kHeaderSize)
    detail::ThrowAsset(name, "length: " + std::to_string(length) + " does not match the " +
                                 std::to_string(in.size() - kHeaderSize) + " bytes after the header");
  const std::string_view tile = in.substr(kHeaderSize);
  if (Fnv(tile.data(), tile.size()) != sum) detail::ThrowAsset(name, "dataChecksum: the data is damaged");
  // A matching checksum shows only that the bytes are as they were written, so the tile's
  // structure is checked as well.
  if (std::string why = CheckTile(tile); !why.empty()) detail::ThrowAsset(name, why);
  Handle<NavMeshData> d = MakeObject<NavMeshData>();
  d->set_name(std::move(name));
  d->settings_ = s;
  d->source_checksum_ = source;
  d->tile_.assign(tile);
  return d;
}

// Needs tile_ to hold at least a full header, as Bake and Decode leave it; the bounds getters rely
// on the same. The header is copied out because a string's bytes need not be aligned for it.
int NavMeshData::polygonCount() const {
  dtMeshHeader h;
  std::memcpy(&h, tile_.data(), sizeof h);
  return h.polyCount;
}

Vector3 NavMeshData::boundsMin() const {
  dtMeshHeader h;
  std::memcpy(&h, tile_.data(), sizeof h);
  return {h.bmin[0], h.bmin[1], h.bmin[2]};
}

Vector3 NavMeshData::boundsMax() const {
  dtMeshHeader h;
  std::memcpy(&h, tile_.data(), sizeof h);
  return {h.bmax[0], h.bmax[1], h.bmax[2]};
}

}  // namespace lt
