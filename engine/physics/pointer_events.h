// Pointer events on colliders: a touch that begins over a collider (the first hit of the ray
// from Camera.main through the touch, under the ray casts' default rules: every layer but
// "Ignore Raycast", triggers as Physics.queriesHitTriggers says) sends OnMouseDown() to the
// enabled components of that collider's object; while the same finger stays down,
// OnMouseDrag() every frame; when it ends (or is cancelled or gone), OnMouseUp(). One press is
// followed at a time, the first finger that began over a collider. A pressed collider that is
// destroyed ends the press without OnMouseUp. Runs once per frame after the trigger pass.
#pragma once

namespace lt::Physics {

void UpdatePointerEvents();
// Forgets the press being followed (a new World starts without one).
void ResetPointerEvents();

}  // namespace lt::Physics
