// CameraPlot for scripts: `CameraPlot.Decode(bytes)` gives the plot as plain tables,
//   { speed = n, point = { { fov, alpha, beta, distance, monsters = { { monsterId, x, y, z,
//     angle, skillId }, ... } }, ... } }
// with every list present (empty when the file has none). Bytes that do not parse are an
// error naming the call.
#include "bind/class_builder.h"
#include "bind/errors.h"
#include "bind/stack.h"
#include "host/camera/camera_plot.h"
#include "host/camera/register_camera.h"

namespace lt {
namespace {

void SetNumber(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, key);
}

int Decode(lua_State* L) {
  return bind::Protect(L, "CameraPlot.Decode", [&] {
    const CameraPlot plot = DecodeCameraPlot(bind::Check<std::string>(L, 1));
    lua_createtable(L, 0, 2);
    SetNumber(L, "speed", plot.speed);
    lua_createtable(L, static_cast<int>(plot.point.size()), 0);
    int i = 0;
    for (const PlotVertex& p : plot.point) {
      lua_createtable(L, 0, 5);
      SetNumber(L, "fov", p.fov);
      SetNumber(L, "alpha", p.alpha);
      SetNumber(L, "beta", p.beta);
      SetNumber(L, "distance", p.distance);
      lua_createtable(L, static_cast<int>(p.monsters.size()), 0);
      int j = 0;
      for (const PlotMonster& m : p.monsters) {
        lua_createtable(L, 0, 6);
        SetNumber(L, "monsterId", m.monsterId);
        SetNumber(L, "x", m.x);
        SetNumber(L, "y", m.y);
        SetNumber(L, "z", m.z);
        SetNumber(L, "angle", m.angle);
        SetNumber(L, "skillId", m.skillId);
        lua_rawseti(L, -2, ++j);
      }
      lua_setfield(L, -2, "monsters");
      lua_rawseti(L, -2, ++i);
    }
    lua_setfield(L, -2, "point");
    return 1;
  });
}

}  // namespace

void BindCameraPlot(lua_State* L) { bind::Namespace(L, "CameraPlot").RawStatic("Decode", Decode); }

}  // namespace lt
