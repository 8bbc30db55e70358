// Script bindings of the cameras: Camera, Projector and the vignette post effect. Their
// serialised fields (fieldOfView, nearClipPlane, intensity...) come from the type registry;
// only properties, methods and statics are listed here.
#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/camera/camera.h"
#include "engine/camera/post_effects.h"

namespace lt::bind {

void BindCamera(lua_State* L) {
  RegisterCameraTypes();

  Class<Camera, Behaviour>(L, "Camera")
      .StaticProperty("main", &Camera::main)
      .StaticProperty("allCameras", &Camera::allCameras)
      .StaticProperty("allCamerasCount", [] { return static_cast<int>(Camera::allCameras().size()); })
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay);

  Class<Projector, Behaviour>(L, "Projector");

  Class<VignetteAndChromaticAberration, Behaviour>(L, "VignetteAndChromaticAberration")
      .Enum("AberrationMode", {{"Simple", VignetteAndChromaticAberration::Simple},
                               {"Advanced", VignetteAndChromaticAberration::Advanced}});
}

}  // namespace lt::bind
