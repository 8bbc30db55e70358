// RGBA colour with float channels in [0, 1].
#pragma once

#include "engine/math/mathf.h"

namespace lt {

// A plain RGBA value, opaque black by default. Nothing here clamps the channels, so a constructor
// argument or a scale above 1 can leave [0, 1].
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color& o) const = default;
  // Alpha is scaled with the rest: white() * 0.5f has alpha 0.5 too.
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  // Only t is clamped, so t = 2 gives y's channels, up to rounding.
  static Color Lerp(Color x, Color y, float t) {
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace lt
