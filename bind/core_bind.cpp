// Script bindings of the engine core services: Time, Screen, Application, Random and Debug. All are
// namespaces of statics; reading a property reads the live engine state each time.
#include <cmath>
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"

namespace lt::bind {

namespace {
// Debug.Log(...): every value passed, as Lua's print shows them (tostring, tab-separated;
// "nil" when called with nothing): scripts log numbers, nil, tables and objects alike.
int DebugLog(lua_State* L) {
  Debug::Log(ArgsText(L));
  return 0;
}
int DebugLogWarning(lua_State* L) {
  Debug::LogWarning(ArgsText(L));
  return 0;
}
int DebugLogError(lua_State* L) {
  std::string text = ArgsText(L);
  luaL_traceback(L, L, nullptr, 1);
  std::string stack = lua_tostring(L, -1);
  lua_pop(L, 1);
  Debug::LogError(text, stack);
  return 0;
}
// Random.Range(min, max): two whole numbers pick the integer form (max excluded), anything
// else the float form (both ends included), since Lua has one number type.
int RandomRange(lua_State* L) {
  const double a = luaL_checknumber(L, 1), b = luaL_checknumber(L, 2);
  const bool whole =
      a == std::floor(a) && b == std::floor(b) && std::fabs(a) <= 2147483647.0 && std::fabs(b) <= 2147483647.0;
  if (whole)
    lua_pushnumber(L, Random::Range(static_cast<int32_t>(a), static_cast<int32_t>(b)));
  else
    lua_pushnumber(L, Random::Range(static_cast<float>(a), static_cast<float>(b)));
  return 1;
}
}  // namespace

void BindCore(lua_State* L) {
  Namespace(L, "Time")
      .StaticProperty("time", &Time::time)
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale);

  Namespace(L, "Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", [] { return Screen::State().dpi; })
      .StaticProperty(
          "sleepTimeout", [] { return Screen::State().sleepTimeout; }, [](int v) { Screen::State().sleepTimeout = v; });

  Namespace(L, "Application")
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::SetTargetFrameRate);

  Namespace(L, "Random")
      .Static("InitState", [](double seed) { Random::InitState(static_cast<int32_t>(static_cast<int64_t>(seed))); })
      .RawStatic("Range", RandomRange)
      .StaticProperty("value", &Random::value)
      .StaticProperty("insideUnitCircle", &Random::insideUnitCircle)
      .StaticProperty("insideUnitSphere", &Random::insideUnitSphere)
      .StaticProperty("onUnitSphere", &Random::onUnitSphere);

  Namespace(L, "Debug")
      .RawStatic("Log", DebugLog)
      .RawStatic("LogWarning", DebugLogWarning)
      .RawStatic("LogError", DebugLogError);
}

}  // namespace lt::bind
