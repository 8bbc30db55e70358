// What the effect controller and the effect loader do to the parts of an effect: its particle
// systems, trail renderers and curve animations. One place, so that the controller's rules
// read without the parts' own APIs.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace lt::effect_parts {

// Every particle system in the object's subtree, inactive ones included.
std::vector<Handle<Component>> ParticleSystemsBelow(GameObject* go);
// Whether any of them (still existing) is alive.
bool AnyAlive(const std::vector<Handle<Component>>& systems);
void Pause(const std::vector<Handle<Component>>& systems);
void Play(const std::vector<Handle<Component>>& systems);
// Every particle system below (inactive included): start size x f and, with an enabled box
// shape, the shape's scale x f; every trail renderer: start and end widths x f.
void Scale(GameObject* go, float f);
// Every curve animation in the subtree back to its start.
void ResetCurves(GameObject* go);
// Registers the part types the effects use.
void RegisterTypes();

}  // namespace lt::effect_parts
