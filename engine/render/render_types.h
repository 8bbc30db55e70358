// The render folder's type declarations and the bundle kinds of its assets.
#pragma once

#include "engine/assets/bundle_assets.h"
#include "engine/render/mesh.h"

namespace lt {

// Registers Mesh, MeshFilter and the other render types (after the asset and scene types they
// build on) with the type registry, with their asset slots. Idempotent.
void RegisterRenderTypes();

template <> struct AssetKindOf<Mesh> { static constexpr AssetKind kind = AssetKind::Mesh; };

}  // namespace lt
