// Helper's model operations on renderers and effects: colours, render queues, particle scale
// and the terrain's sorting layer. They join the scripts' `Helper` table (the binding is in
// helper_render_bind.cpp); host code calls them here.
//
// Which objects each one reaches:
//   * SetModelColor, SetModelColorEx, SetObjectRenderQueue and InitTerrain: the object and its
//     descendants that are active in the hierarchy (an inactive object hides its subtree);
//     a disabled renderer on an active object is still reached.
//   * SetParticleScale: every object under the given one, inactive ones included.
// Materials are the renderer's own (`materials`: a shared material is copied for the renderer
// first, so other models that share it keep their colour); missing entries are skipped.
// A missing object (null or destroyed) is an error naming the argument, raised to the caller.
// Frame thread only; nothing here keeps state.
#pragma once

namespace lt {

class GameObject;
class LuaState;

namespace helper_render {

// Main colour (r, g, b, a) of every material of every mesh and skinned-mesh renderer.
void SetModelColor(GameObject* obj, float r, float g, float b, float a);
// The same, on the last material of each such renderer only.
void SetModelColorEx(GameObject* obj, float r, float g, float b, float a);
// Render queue of every material of every renderer (of any kind).
void SetObjectRenderQueue(GameObject* obj, int nRenderQueue);
// Particle systems in local scaling mode: start size × fScale; with an enabled box shape: the
// box scale × fScale. Trail renderers: start and end width × fScale.
void SetParticleScale(GameObject* obj, float fScale);
// Every renderer of the object named "CJ" (when one is active) goes on the sorting layer
// "Terrain".
void InitTerrain();

}  // namespace helper_render

// Adds the operations above to the scripts' Helper table.
void RegisterHelperRenderOperations(LuaState& lua);

}  // namespace lt
