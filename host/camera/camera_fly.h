// The fly-through camera for showcase scenes: flies the main camera round a focus object on an
// endlessly repeating pattern of distances and angles. The radius, the elevation (above the
// horizontal, unlike the follow camera's polar angle) and the azimuth each cycle through their
// destinations with their own smoothing time; the camera sits at the focus raised by offsetY_
// plus (r cos a cos b, r sin a, r cos a sin b) and looks at that point. Placed in LateUpdate,
// after the focus has moved.
#pragma once

#include <memory>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"
#include "host/camera/smooth_valuef.h"

namespace lt {

class CameraFly : public Behaviour {
  LT_OBJECT(CameraFly)
 public:
  CameraFly();

  float offsetY_ = 3;  // height above the focus that the camera circles and looks at
  Handle<Transform> focus_;
  // Shared so that a script holding one sees the live value.
  std::shared_ptr<SmoothValuef> radius_, alpha_, beta_;

  // The camera's offset from the look-at point for the current values.
  Vector3 GetPosition_() const;
  void LateUpdate() override;
  static void Register();
};

}  // namespace lt
