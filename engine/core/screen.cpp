#include "engine/core/screen.h"

#include <stdexcept>
#include <string>

namespace lt::Screen {

ScreenState& State() {
  static ScreenState state;
  return state;
}

void SetResolution(int w, int h) {
  if (w <= 0 || h <= 0)
    throw std::invalid_argument("screen size must be positive, got " + std::to_string(w) + "x" + std::to_string(h));
  State().width = w;
  State().height = h;
}

}  // namespace lt::Screen
