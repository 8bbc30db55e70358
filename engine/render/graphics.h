// Graphics: immediate mesh draws, kept headless as a record of the calls. A draw lasts one frame
// on a real renderer; here each call is written down with the frame it was made in, and the
// record holds the draws of the current and the previous frame only (older ones are dropped
// as frames pass), so a caller that draws every frame costs a bounded amount of memory and a
// test reads back what was drawn in the last complete frame whichever order its own update
// ran in.
//
// RenderSettings: the scene-wide render state a renderer reads; here, the skybox material.
#pragma once

#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace lt {

struct DrawMeshCall {
  Handle<Mesh> mesh;
  Vector3 position;
  Quaternion rotation;
  Handle<Material> material;
  int layer = 0;
  int frame = 0;  // Time.frameCount when drawn
};

class Graphics {
 public:
  // Records a draw; a missing mesh or material records nothing (nothing could be drawn).
  static void DrawMesh(Mesh* mesh, Vector3 position, Quaternion rotation, Material* material, int layer);
  // The draws of the previous and the current frame, oldest first.
  static std::vector<DrawMeshCall> recordedDraws();
  // Every draw recorded since start-up (or the last ClearRecordedDraws).
  static long long drawCount();
  static void ClearRecordedDraws();
};

class RenderSettings {
 public:
  static Material* skybox();
  static void set_skybox(Handle<Material> m);
};

}  // namespace lt
