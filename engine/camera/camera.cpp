/*
 * Converts points and rays between world, viewport and screen space, and keeps a list of live
 * cameras from which main and allCameras pick the usable ones. The constructor enters a camera in
 * the list, and OnObjectDestroyed or the destructor takes it out, with listed_ telling whether
 * that is still to do. The world and viewport conversions share HalfExtent and undo each other;
 * the screen versions add a scaling by the virtual screen's pixel size. The view settings are read
 * at each call and nothing is cached, so a changed field takes effect at once.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/post_effects.h"
#include "engine/core/screen.h"
#include "engine/render/render_types.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

namespace {
// Every live camera in the order it was made. A camera leaves the list when it is destroyed
// or freed, so the list never holds a dangling pointer. Frame thread only.
std::vector<Camera*>& Cameras() {
  // Built at the first call, so a camera constructed during another file's static initialisation
  // still finds a working list.
  static std::vector<Camera*> cameras;
  return cameras;
}

void Unlist(Camera* c) {
  auto& all = Cameras();
  // std::remove keeps the order of the remaining cameras, on which main relies when several
  // qualify.
  all.erase(std::remove(all.begin(), all.end(), c), all.end());
}

// A depth of exactly 0 would divide by zero; the nearest non-zero depth of the same sign
// keeps the result finite (a point on the camera's own plane maps far off screen).
float SafeDepth(float z) {
  constexpr float kMin = 1e-7f;
  if (std::fabs(z) >= kMin) return z;
  // signbit also tells -0 from +0, so a depth of -0 becomes -1e-7.
  return std::signbit(z) ? -kMin : kMin;
}
}  // namespace

Camera::Camera() {
  Cameras().push_back(this);
  listed_ = true;
}

Camera::~Camera() {
  if (listed_) Unlist(this);
}

void Camera::OnObjectDestroyed() {
  if (listed_) {
    Unlist(this);
    listed_ = false;
  }
  Behaviour::OnObjectDestroyed();
}

float Camera::aspect() const {
  // A set value of zero or less counts as not set. It changes the view's proportions but not
  // pixelWidth or pixelHeight.
  if (aspect_ > 0) return aspect_;
  return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

Camera* Camera::main() {
  for (Camera* c : Cameras()) {
    // A camera may have no object, so the pointer is tested before the object's state and tag are
    // read.
    GameObject* go = c->gameObject();
    if (c->alive() && c->enabled() && go && go->activeInHierarchy() && go->tag() == "MainCamera") return c;
  }
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Cameras()) {
    GameObject* go = c->gameObject();
    if (c->alive() && c->enabled() && go && go->activeInHierarchy()) out.push_back(c);
  }
  return out;
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
  const Transform* t = transform();
  if (!t) return Matrix4x4::identity();
  // The scale is fixed at one, so a scaled object does not stretch the view.
  return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
}

Matrix4x4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }

Vector2 Camera::HalfExtent() const {
  const float a = aspect();
  if (orthographic) return {orthographicSize * a, orthographicSize};
  // At 60 degrees this is tan(30°), about 0.577: at depth 1 the view reaches that far up and down,
  // and with an aspect of 2 about 1.155 to either side.
  const float h = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
  return {h * a, h};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = transform();
  Vector3 v = world;
  if (t) v = Quaternion::Inverse(t->rotation()) * (world - t->position());
  const Vector2 half = HalfExtent();
  float nx, ny;
  if (orthographic) {
    nx = v.x / half.x;
    ny = v.y / half.y;
  } else {
    const float z = SafeDepth(v.z);
    nx = v.x / (z * half.x);
    ny = v.y / (z * half.y);
  }
  return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, v.z};
}

// The caller must put the wanted depth in z: in perspective a depth of 0 turns every viewport
// point into the camera's own position. The example above runs backwards here: 0.75 becomes 0.5,
// times depth 2 gives x = 1.
Vector3 Camera::ViewportToWorldPoint(Vector3 p) const {
  const Vector2 half = HalfExtent();
  const float nx = p.x * 2 - 1, ny = p.y * 2 - 1;
  Vector3 v =
      orthographic ? Vector3(nx * half.x, ny * half.y, p.z) : Vector3(nx * p.z * half.x, ny * p.z * half.y, p.z);
  const Transform* t = transform();
  return t ? t->position() + t->rotation() * v : v;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  return {s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight()), s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  // The z passed in is ignored; the near plane supplies the depth. In perspective nearClipPlane
  // must not be 0, or the start would coincide with the eye and leave no direction.
  const Vector3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  const Transform* t = transform();
  if (orthographic) return Ray(onNear, t ? t->forward() : Vector3::forward());
  const Vector3 eye = t ? t->position() : Vector3::zero();
  return Ray(onNear, onNear - eye);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

void Camera::Register() {
  TypeBuilder<Camera>("Camera", Behaviour::StaticType)
      .Factory()
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("depth", &Camera::depth);
}

void Projector::Register() {
  TypeBuilder<Projector>("Projector", Behaviour::StaticType)
      .Factory()
      .Field("fieldOfView", &Projector::fieldOfView)
      .Field("nearClipPlane", &Projector::nearClipPlane)
      .Field("farClipPlane", &Projector::farClipPlane)
      .Field("aspectRatio", &Projector::aspectRatio)
      .Field("orthographic", &Projector::orthographic)
      .Field("orthographicSize", &Projector::orthographicSize);
}

void RegisterCameraTypes() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a nested call during registration returns at once.
  done = true;
  // The component types come first because the types below name Behaviour's type as their base.
  RegisterComponentTypes();
  RegisterRenderTypes();  // the post effect's shader slots refer to Shader
  Camera::Register();
  Projector::Register();
  VignetteAndChromaticAberration::Register();
}

}  // namespace lt
