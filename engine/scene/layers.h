// Layer names: the 32 layers of scene objects by name. The engine's own names hold from the
// start; a game defines the others (the loading screen uses "Loading").
#pragma once

#include <string>

namespace lt::LayerMask {

// The layer index of a name, or -1 when no layer has that name.
int NameToLayer(const std::string& name);
// The name of a layer, empty when it has none or the index is outside 0..31.
std::string LayerToName(int layer);
// Names a layer (0..31); throws std::invalid_argument for an index outside that range.
void Define(int layer, std::string name);

}  // namespace lt::LayerMask
