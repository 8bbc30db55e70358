// Cameras and projectors: the view state the host sets and reads (nothing is drawn).
//
// Conventions: a camera looks along its transform's +z (forward), +y up, left-handed like the
// rest of the engine. Screen points are pixels of the virtual screen (engine/core/screen.h),
// (0, 0) bottom left, with z the depth in world units along the camera's forward; viewport
// points are the same in fractions of the screen (0..1). The field of view is vertical, in
// degrees. Only position and rotation of the camera's transform take part (not its scale).
#pragma once

#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

class Camera : public Behaviour {
  LT_OBJECT(Camera)
 public:
  Camera();
  ~Camera() override;

  // Serialised fields (templates, scripts).
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height in world units when orthographic
  float depth = 0;

  // Width over height: the virtual screen's unless a value was set (ResetAspect goes back).
  float aspect() const;
  void set_aspect(float a) { aspect_ = a; }
  void ResetAspect() { aspect_ = 0; }
  int pixelWidth() const;
  int pixelHeight() const;

  // The first enabled camera on an active object tagged "MainCamera"; nullptr when none.
  static Camera* main();
  // Every enabled camera on an active object, in the order they were made.
  static std::vector<Camera*> allCameras();

  // World to camera space (camera at the origin looking along +z) and its inverse.
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point: a perspective ray starts where the line from the
  // camera through the point crosses the near plane; an orthographic ray runs along forward.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  static void Register();

 protected:
  void OnObjectDestroyed() override;

 private:
  // Half the view's width and height at depth 1 (perspective) or in world units (orthographic).
  Vector2 HalfExtent() const;
  float aspect_ = 0;  // 0: follow the screen
  bool listed_ = false;
};

// A projector (used for projected shadows and decals): its view volume only.
class Projector : public Behaviour {
  LT_OBJECT(Projector)
 public:
  float fieldOfView = 60;
  float nearClipPlane = 0.1f;
  float farClipPlane = 100;
  float aspectRatio = 1;
  bool orthographic = false;
  float orthographicSize = 10;

  static void Register();
};

// Registers Camera, Projector and the camera post effects; idempotent.
void RegisterCameraTypes();

}  // namespace lt
