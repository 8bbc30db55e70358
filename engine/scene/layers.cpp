/*
 * Keeps one table of 32 layer names, built on first use, which lookups by name or index read and
 * Define overwrites.
 */
#include "engine/scene/layers.h"

#include <array>
#include <stdexcept>

namespace lt::LayerMask {
namespace {

std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Loading";
    return n;
  }();
  return names;
}

}  // namespace

int NameToLayer(const std::string& name) {
  // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them,
  // such as layer 3.
  if (name.empty()) return -1;
  const auto& n = Names();
  for (int i = 0; i < 32; ++i)
    if (n[i] == name) return i;
  return -1;
}

std::string LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return {};
  return Names()[layer];
}

void Define(int layer, std::string name) {
  if (layer < 0 || layer >= 32) throw std::invalid_argument("layer " + std::to_string(layer) + " is outside 0..31");
  Names()[layer] = std::move(name);
}

}  // namespace lt::LayerMask
