// UVFlow: scrolls the main texture of its object's material sideways. Each frame the x offset
// grows by the frame time times scrollSpeed and becomes the main texture offset of the
// renderer's own material (an object without a renderer scrolls nothing but still counts).
#pragma once

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

class UVFlow : public Behaviour {
  LT_OBJECT(UVFlow)
 public:
  float scrollSpeed = 0.005f;
  Vector2 uv_{0, 0};

  void Update() override;
  static void Register();
};

}  // namespace lt
