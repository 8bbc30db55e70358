// Gradient: colour keys and alpha keys along 0..1, evaluated apart and put together.
//
// Keys are kept sorted by time (a stable sort, so keys given at the same time keep their
// order). Evaluate clamps the time to 0..1; before the first key it gives the first key's
// value, after the last the last one's, and in between it blends linearly (mode Blend) or
// takes the next key at or after the time (mode Fixed), as the usual engines do. A gradient
// with no colour keys reads white, with no alpha keys fully opaque. A new gradient holds
// white at 0 and 1 and alpha 1 at 0 and 1.
//
// A gradient is an engine object (scripts hold it by reference: `Gradient.New()`), so that a
// component's gradient read by a script is the live one.
#pragma once

#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/color.h"

namespace lt {

struct GradientColorKey {
  Color color{1, 1, 1, 1};
  float time = 0;
};

struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

enum class GradientMode : int { Blend = 0, Fixed = 1 };

class Gradient : public Asset {
  LT_OBJECT(Gradient)
 public:
  Gradient();
  static Handle<Gradient> Create();
  static Handle<Gradient> Create(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);

  const std::vector<GradientColorKey>& colorKeys() const { return colors_; }
  void set_colorKeys(std::vector<GradientColorKey> keys);
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphas_; }
  void set_alphaKeys(std::vector<GradientAlphaKey> keys);
  void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
  GradientMode mode() const { return mode_; }
  void set_mode(GradientMode m) { mode_ = m; }

  // Keys and mode of `other` (a copy: later changes to either stay apart).
  void CopyFrom(const Gradient& other);
  Color Evaluate(float time) const;

 private:
  std::vector<GradientColorKey> colors_;
  std::vector<GradientAlphaKey> alphas_;
  GradientMode mode_ = GradientMode::Blend;
};

// Registers Gradient with the type registry (after the asset types). Idempotent.
void RegisterGradientType();

}  // namespace lt
