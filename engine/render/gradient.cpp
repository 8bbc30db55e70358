/*
 * Stores colour and alpha keys as two separate time-sorted lists and samples them at a clamped
 * time. The setters sort before storing, because the key search walks forward and stops at the
 * first key at or after the time. Evaluation runs that one search twice, once per list, with a
 * different blend and a different fallback for an empty list.
 */
#include "engine/render/gradient.h"

#include <algorithm>
#include <cmath>

#include "engine/core/type_registry.h"
#include "engine/math/mathf.h"

namespace lt {

namespace {

template <class Key>
void SortByTime(std::vector<Key>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// The value of `keys` at `t` (0..1), read through `value` and blended by `lerp`.
template <class Key, class Value, class Get, class Mix>
Value Sample(const std::vector<Key>& keys, float t, GradientMode mode, Value none, Get value, Mix lerp) {
  if (keys.empty()) return none;
  if (t <= keys.front().time) return value(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    const Key& b = keys[i];
    // Two keys at 0.5 make a hard step: t = 0.5 ends on the first, a slightly larger t starts from
    // the second.
    if (t > b.time) continue;
    if (mode == GradientMode::Fixed) return value(b);
    const Key& a = keys[i - 1];
    float span = b.time - a.time;
    // Keys at 0.2 and 0.6 with t = 0.3 give f = 0.25.
    float f = span > 0 ? (t - a.time) / span : 1.0f;
    return lerp(value(a), value(b), f);
  }
  return value(keys.back());
}

}  // namespace

Gradient::Gradient()
    : colors_{{Color(1, 1, 1, 1), 0.0f}, {Color(1, 1, 1, 1), 1.0f}}, alphas_{{1.0f, 0.0f}, {1.0f, 1.0f}} {
  set_name("Gradient");
}

Handle<Gradient> Gradient::Create() { return MakeObject<Gradient>(); }

Handle<Gradient> Gradient::Create(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  Handle<Gradient> g = Create();
  g->SetKeys(std::move(colors), std::move(alphas));
  return g;
}

void Gradient::set_colorKeys(std::vector<GradientColorKey> keys) {
  SortByTime(keys);
  colors_ = std::move(keys);
}

void Gradient::set_alphaKeys(std::vector<GradientAlphaKey> keys) {
  SortByTime(keys);
  alphas_ = std::move(keys);
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  set_colorKeys(std::move(colors));
  set_alphaKeys(std::move(alphas));
}

void Gradient::CopyFrom(const Gradient& other) {
  if (&other == this) return;
  colors_ = other.colors_;
  alphas_ = other.alphas_;
  mode_ = other.mode_;
}

Color Gradient::Evaluate(float time) const {
  // A NaN reaching the search would fail both comparisons and could give a NaN blend factor, so it
  // reads as time 0.
  float t = std::isnan(time) ? 0.0f : Mathf::Clamp01(time);
  Color rgb = Sample(
      colors_, t, mode_, Color(1, 1, 1, 1), [](const GradientColorKey& k) { return k.color; },
      [](Color a, Color b, float f) {
        // The 1 is a placeholder: the result's alpha comes from the alpha keys alone.
        return Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1);
      });
  float alpha = Sample(
      alphas_, t, mode_, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; },
      [](float a, float b, float f) { return a + (b - a) * f; });
  return Color(rgb.r, rgb.g, rgb.b, alpha);
}

void RegisterGradientType() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<Gradient>("Gradient", Asset::StaticType);
}

}  // namespace lt
