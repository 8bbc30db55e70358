// The mini-map camera: on every physics step its object goes height_ above the hero, looking
// straight down, with the top of the picture where the main camera looks (its yaw only; the
// main camera's pitch and roll do not reach it).
#pragma once

#include "engine/camera/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace lt {

class MiniMapCamera : public Behaviour {
  LT_OBJECT(MiniMapCamera)
 public:
  Handle<Camera> camera_;  // the mini-map camera; only stored
  Handle<GameObject> hero_;
  float height_ = 70;

  void FixedUpdate() override;
  static void Register();
};

}  // namespace lt
