/*
 * Places a separate camera object at a world offset from this object each frame and lets a
 * two-finger pinch change that offset. The start step fixes the height-to-offset ratio, which
 * every later zoom step divides by, so it has to run before the first pinch. The camera is placed
 * before touches are read, so a zoom shows on the next frame.
 */
#include "host/camera/camera_controller1.h"

#include "engine/camera/camera.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"

namespace lt {

namespace {
// Half-open on both axes: the left and top-most minimum edges count, the maximum edges do not.
bool Inside(const Rect& r, Vector2 p) {
  return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}
}  // namespace

void CameraController1::Start() {
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // The middle three fifths of each axis: a 1000 by 500 screen gives x from 200 up to 800 and y
  // from 100 up to 400.
  TouchRect = Rect(w / 5, h / 5, w * 3 / 5, h * 3 / 5);
  HeightDivLeft = CamHeight / CamHeightPushleft;
  _Trans = transform();
  if (Cam) {
    _CameraTrans = Cam->transform();
    // Detached so that no parent's movement or rotation carries the camera along; Update sets only
    // its position.
    Cam->transform()->SetParent(nullptr);
    float far = 100;
    if (GameObject* params = GameObject::Find("CameraParams"))
      if (auto* c = params->GetComponent<Camera>()) far = c->farClipPlane;
    if (auto* c = Cam->GetComponent<Camera>()) c->farClipPlane = far;
  }
}

void CameraController1::Update() {
  if (!Cam) return;
  Cam->transform()->set_position(transform()->position() + Vector3(-CamHeightPushleft, CamHeight, -CamHeightPushback));
  UpdateCameraPositionVars();
}

bool CameraController1::isEnlarge(Vector2 oP1, Vector2 oP2, Vector2 nP1, Vector2 nP2) {
  return Vector2::Distance(oP1, oP2) < Vector2::Distance(nP1, nP2);
}

void CameraController1::UpdateCameraPositionVars() {
  if (Input::touchCount() < 2) return;
  const Touch t1 = Input::GetTouch(0), t2 = Input::GetTouch(1);
  // One moving finger is enough, but both must lie inside the rectangle.
  if (t1.phase != TouchPhase::Moved && t2.phase != TouchPhase::Moved) return;
  if (!Inside(TouchRect, t1.position) || !Inside(TouchRect, t2.position)) return;
  Camera* main = Camera::main();
  // An unchanged distance is not a spread, so it takes the raising branch.
  if (isEnlarge(oldPosition1, oldPosition2, t1.position, t2.position)) {
    if (CamHeight > 6) {
      CamHeight -= 0.5f;
      // Both offsets get the same value, so a differing pushback is lost at the first zoom. With
      // the defaults the ratio is 12 / 8 = 1.5, and height 11.5 gives about 7.67.
      CamHeightPushback = CamHeightPushleft = CamHeight / HeightDivLeft;
      if (main) main->farClipPlane -= 1;
    }
  } else if (CamHeight < 13) {
    CamHeight += 0.5f;
    CamHeightPushback = CamHeightPushleft = CamHeight / HeightDivLeft;
    if (main) main->farClipPlane += 1;
  }
  oldPosition1 = t1.position;
  oldPosition2 = t2.position;
}

void CameraController1::Register() {
  TypeBuilder<CameraController1>("CameraController1", Behaviour::StaticType)
      .Factory()
      .Field("Cam", &CameraController1::Cam)
      .Field("CamHeight", &CameraController1::CamHeight)
      .Field("CamHeightPushback", &CameraController1::CamHeightPushback)
      .Field("CamHeightPushleft", &CameraController1::CamHeightPushleft)
      .Field("_Trans", &CameraController1::_Trans)
      .Field("_CameraTrans", &CameraController1::_CameraTrans)
      .Field("HeightDivLeft", &CameraController1::HeightDivLeft)
      .Field("oldPosition1", &CameraController1::oldPosition1)
      .Field("oldPosition2", &CameraController1::oldPosition2);
}

}  // namespace lt
