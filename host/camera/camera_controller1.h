// The fixed-offset pinch camera: a behaviour on an object that a separate camera object (Cam)
// follows at a fixed offset (left, up and back). Two fingers moving inside the middle of the
// screen zoom it: spreading lowers the camera and pulls the main camera's far plane in,
// pinching raises it and pushes the far plane out, within heights 6 to 13.
#pragma once

#include "engine/gui/gui.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

class CameraController1 : public Behaviour {
  LT_OBJECT(CameraController1)
 public:
  Handle<GameObject> Cam;  // the camera's scene object
  float CamHeight = 12;
  float CamHeightPushback = 8;     // back along -z
  float CamHeightPushleft = 8;     // left along -x
  Handle<Transform> _Trans;        // this object's transform (cached at start)
  Handle<Transform> _CameraTrans;  // Cam's transform (cached at start)
  float HeightDivLeft = 1;         // CamHeight / CamHeightPushleft, fixed at start
  Rect TouchRect;                  // where a pinch counts (screen pixels)
  Vector2 oldPosition1;            // the previous pinch pair
  Vector2 oldPosition2;

  void Start() override;
  void Update() override;

  // The pinch step: reads the first two touches and zooms (see the file comment).
  void UpdateCameraPositionVars();
  // Whether the new pair is farther apart than the old one.
  static bool isEnlarge(Vector2 oP1, Vector2 oP2, Vector2 nP1, Vector2 nP2);

  static void Register();
};

}  // namespace lt
