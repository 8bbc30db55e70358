// CameraFly and SmoothValuef for scripts. The fly-through's registered fields (offsetY_,
// focus_) come from its declaration; its three cycling values are reached as live objects
// (`fly.radius_.current`), and scripts can make cycling values of their own with
// `SmoothValuef.New()`.
#include <memory>
#include <vector>

#include "bind/class_builder.h"
#include "host/camera/camera_fly.h"
#include "host/camera/register_camera.h"

namespace lt {
namespace {

struct LuaSmoothValue {
  std::shared_ptr<SmoothValuef> v;
};

template <class M>
auto Get(M SmoothValuef::*m) {
  return [m](const LuaSmoothValue& s) { return (*s.v).*m; };
}
template <class M>
auto Set(M SmoothValuef::*m) {
  return [m](LuaSmoothValue& s, M value) { (*s.v).*m = std::move(value); };
}

}  // namespace

void BindCameraFly(lua_State* L) {
  bind::Class<LuaSmoothValue>(L, "SmoothValuef")
      .Static("New", [] { return LuaSmoothValue{std::make_shared<SmoothValuef>()}; })
      .Property("current", Get(&SmoothValuef::current), Set(&SmoothValuef::current))
      .Property("dst", Get(&SmoothValuef::dst), Set(&SmoothValuef::dst))
      .Property("dst_sequence", Get(&SmoothValuef::dst_sequence), Set(&SmoothValuef::dst_sequence))
      .Property("velocity", Get(&SmoothValuef::velocity), Set(&SmoothValuef::velocity))
      .Property("time_", Get(&SmoothValuef::time_), Set(&SmoothValuef::time_))
      .Method("Update", [](LuaSmoothValue& s) { s.v->Update(); })
      .Meta("__eq", [](const LuaSmoothValue& a, const LuaSmoothValue& b) { return a.v == b.v; });

  bind::Class<CameraFly, Behaviour>(L, "CameraFly")
      .Property("radius_", [](const CameraFly& f) { return LuaSmoothValue{f.radius_}; })
      .Property("alpha_", [](const CameraFly& f) { return LuaSmoothValue{f.alpha_}; })
      .Property("beta_", [](const CameraFly& f) { return LuaSmoothValue{f.beta_}; })
      .Method("GetPosition_", &CameraFly::GetPosition_);
}

}  // namespace lt
