// The shadow camera: keeps its object, a secondary camera and a projector at a fixed
// direction and distance from the hero, for the hero's projected shadow. Placed in LateUpdate,
// after the hero has moved in Update.
#pragma once

#include "engine/camera/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace lt {

class ShadowCamera : public Behaviour {
  LT_OBJECT(ShadowCamera)
 public:
  Handle<Camera> sc_;       // the shadow camera
  float distance_ = 6.26f;  // from the hero
  float alpha_ = 0.94f;     // polar angle from straight up (radians)
  float beta_ = 3.63f;      // azimuth from +x towards +z (radians)
  Handle<Projector> projector_;
  Handle<GameObject> hero_;

  void LateUpdate() override;
  static void Register();
};

}  // namespace lt
