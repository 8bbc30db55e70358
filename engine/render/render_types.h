// The render folder's type declarations and the bundle kinds of its assets.
//
// Serialised fields (templates, AddComponent, scripts):
//   Renderer: enabled, sortingLayerName, sortingOrder; asset slots "sharedMaterial" (entry 0)
//     and "sharedMaterials[0]" ... "sharedMaterials[7]" (a template's materials, in order).
//   MeshFilter: asset slot "sharedMesh". SkinnedMeshRenderer: asset slot "sharedMesh".
//   TrailRenderer: startWidth, endWidth, time, minVertexDistance, autodestruct, emitting.
//   ParticleSystem: duration, loop, startDelay, startLifetime, startSize, simulationSpeed,
//     scalingMode, playOnAwake, shapeEnabled, shapeType, shapeScale.
//   CurveAnimation: duration, loop, from, to, easeInOut, animateScale (and Behaviour's enabled).
#pragma once

#include "engine/assets/bundle_assets.h"
#include "engine/render/curve_animation.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace lt {

inline constexpr int kTemplateMaterialSlots = 8;

// Registers the render types (after the asset and scene types they build on) with the type
// registry, with their asset slots, and teaches bundle reads (LoadBundleAsset, the templates'
// asset source) to read meshes and materials. Idempotent.
void RegisterRenderTypes();

template <>
struct AssetKindOf<Mesh> {
  static constexpr AssetKind kind = AssetKind::Mesh;
};
template <>
struct AssetKindOf<Material> {
  static constexpr AssetKind kind = AssetKind::Material;
};

}  // namespace lt
