// Script bindings of the math value classes. Values are copied in and out: `v.x = 1` changes
// that userdata only, and `obj.transform.position.x = 1` changes a copy, not the transform.
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/core/number_format.h"
#include "engine/core/time.h"
#include "engine/math/color.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace lt::bind {

namespace {
// "(x, y, z)" with two places each, by the platform's fixed-point rule (the one formatter).
std::string Format(std::initializer_list<float> v) {
  // {1, 2.5} comes out as "(1.00, 2.50)". The number of components is free, so the two-, three-
  // and four-part classes below share this function.
  std::string out = "(";
  bool first = true;
  for (float f : v) {
    // The separator goes before each component except the first, which leaves no trailing comma.
    if (!first) out += ", ";
    out += FormatFixed(f, 2);
    first = false;
  }
  return out + ")";
}

// SmoothDamp(current, target, currentVelocity, smoothTime [, maxSpeed [, deltaTime]]) gives the
// new value and the new velocity (a script has no reference parameters). maxSpeed defaults to
// infinity, deltaTime to this frame's Time.deltaTime.
float OptNumber(lua_State* L, int idx, float def) {
  // An explicit nil counts as left out, so a script can skip maxSpeed and still give deltaTime:
  // SmoothDamp(a, b, v, t, nil, 0.02). Any other value that Lua can't convert to a number raises
  // an argument error.
  return IsNoneOrNil(L, idx) ? def : static_cast<float>(luaL_checknumber(L, idx));
}
// Written against the raw Lua stack because it returns two results and has optional trailing
// arguments. The engine updates the local velocity during the call; the script gets it back as the
// second result and has to pass it into its next call, or the motion loses its speed between
// frames.
int MathfSmoothDamp(lua_State* L) {
  float current = static_cast<float>(luaL_checknumber(L, 1));
  float target = static_cast<float>(luaL_checknumber(L, 2));
  float velocity = static_cast<float>(luaL_checknumber(L, 3));
  float smoothTime = static_cast<float>(luaL_checknumber(L, 4));
  float maxSpeed = OptNumber(L, 5, INFINITY);
  float dt = OptNumber(L, 6, Time::deltaTime());
  // Scripts give maxSpeed before deltaTime, while the engine function takes them the other way
  // round; both are floats, so the compiler would not notice a swap.
  lua_pushnumber(L, Mathf::SmoothDamp(current, target, velocity, smoothTime, dt, maxSpeed));
  lua_pushnumber(L, velocity);
  return 2;
}
// The same contract as the Mathf version, on vectors. The velocity is read into a local, so the
// userdata the script passed in keeps its old value and the updated velocity exists only in the
// second result.
int Vector3SmoothDamp(lua_State* L) {
  Vector3 current = Check<Vector3>(L, 1);
  Vector3 target = Check<Vector3>(L, 2);
  Vector3 velocity = Check<Vector3>(L, 3);
  float smoothTime = static_cast<float>(luaL_checknumber(L, 4));
  float maxSpeed = OptNumber(L, 5, INFINITY);
  float dt = OptNumber(L, 6, Time::deltaTime());
  Push(L, Vector3::SmoothDamp(current, target, velocity, smoothTime, dt, maxSpeed));
  // Must stay after the SmoothDamp call above, which is what updates velocity; pushed earlier, it
  // would hand the script its own old value.
  Push(L, velocity);
  return 2;
}
}  // namespace

void BindMath(lua_State* L) {
  // Lua passes the operands to a metamethod in the order they are written, so v * 2 and 2 * v
  // arrive as different argument lists. That is why __mul is given once for each order, here and
  // in Vector3.
  Class<Vector2>(L, "Vector2")
      .Constructor<>()
      .Constructor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::magnitude)
      .Property("sqrMagnitude", &Vector2::sqrMagnitude)
      .Property("normalized", &Vector2::normalized)
      .StaticProperty("zero", [] { return Vector2(0, 0); })
      .StaticProperty("one", [] { return Vector2(1, 1); })
      .Static("Dot", &Vector2::Dot)
      .Static("Distance", &Vector2::Distance)
      .Static("Lerp", &Vector2::Lerp)
      .Meta("__add", [](Vector2 a, Vector2 b) { return a + b; })
      .Meta("__sub", [](Vector2 a, Vector2 b) { return a - b; })
      .Meta("__mul", [](Vector2 a, float s) { return a * s; })
      .Meta("__mul", [](float s, Vector2 a) { return a * s; })
      .Meta("__div", [](Vector2 a, float s) { return a / s; })
      .Meta("__unm", [](Vector2 a) { return -a; })
      .Meta("__eq", [](Vector2 a, Vector2 b) { return a == b; })
      .Meta("__tostring", [](Vector2 a) {
        return Format({a.x, a.y});
      });

  // The two-number New sets z to 0, so Vector3.New(1, 2) is (1, 2, 0). Normalize and Set take the
  // vector by reference and change it in place, unlike the normalized property, which leaves it as
  // it was. Userdata is shared on assignment in Lua: after local b = a, b:Set(0, 0, 0) also
  // changes a.
  Class<Vector3>(L, "Vector3")
      .Constructor<>()
      .Static("New", [](float x, float y) { return Vector3(x, y, 0); })
      .Constructor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::magnitude)
      .Property("sqrMagnitude", &Vector3::sqrMagnitude)
      .Property("normalized", &Vector3::normalized)
      .Method("Normalize", [](Vector3& v) { v = v.normalized(); })
      .Method("Set", [](Vector3& v, float x, float y, float z) { v = Vector3(x, y, z); })
      .StaticProperty("zero", &Vector3::zero)
      .StaticProperty("one", &Vector3::one)
      .StaticProperty("up", &Vector3::up)
      .StaticProperty("down", &Vector3::down)
      .StaticProperty("forward", &Vector3::forward)
      .StaticProperty("back", &Vector3::back)
      .StaticProperty("right", &Vector3::right)
      .StaticProperty("left", &Vector3::left)
      .Static("Dot", &Vector3::Dot)
      .Static("Cross", &Vector3::Cross)
      .Static("Scale", &Vector3::Scale)
      .Static("Distance", &Vector3::Distance)
      .Static("Lerp", &Vector3::Lerp)
      .Static("MoveTowards", &Vector3::MoveTowards)
      .Static("Angle", &Vector3::Angle)
      .Static("Project", &Vector3::Project)
      .RawStatic("SmoothDamp", Vector3SmoothDamp)
      .Meta("__add", [](Vector3 a, Vector3 b) { return a + b; })
      .Meta("__sub", [](Vector3 a, Vector3 b) { return a - b; })
      .Meta("__mul", [](Vector3 a, float s) { return a * s; })
      .Meta("__mul", [](float s, Vector3 a) { return a * s; })
      .Meta("__div", [](Vector3 a, float s) { return a / s; })
      .Meta("__unm", [](Vector3 a) { return -a; })
      .Meta("__eq", [](Vector3 a, Vector3 b) { return a == b; })
      .Meta("__tostring", [](Vector3 a) {
        // Two places hide small differences: 1.001 and 1.002 both print as 1.00, so scripts should
        // not compare vectors through their text.
        return Format({a.x, a.y, a.z});
      });

  // A namespace rather than a class, as there is no value to construct. SmoothDamp is the one raw
  // entry; the others take their arguments and result from the C++ signature.
  Namespace(L, "Mathf")
      .RawStatic("SmoothDamp", MathfSmoothDamp)
      .Static("Lerp", &Mathf::Lerp)
      .Static("Clamp", &Mathf::Clamp)
      .Static("Clamp01", &Mathf::Clamp01)
      .Static("MoveTowards", &Mathf::MoveTowards)
      .Static("DeltaAngle", &Mathf::DeltaAngle)
      .Static("LerpAngle", &Mathf::LerpAngle);

  // Here __mul is given for the vector on the left only, as in v * 2; the same holds for Color
  // below.
  Class<Vector4>(L, "Vector4")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Meta("__add", [](Vector4 a, Vector4 b) { return a + b; })
      .Meta("__sub", [](Vector4 a, Vector4 b) { return a - b; })
      .Meta("__mul", [](Vector4 a, float s) { return a * s; })
      .Meta("__eq", [](Vector4 a, Vector4 b) { return a == b; })
      .Meta("__tostring", [](Vector4 a) {
        return Format({a.x, a.y, a.z, a.w});
      });

  // The three-number constructor leaves alpha to whatever the C++ Color constructor sets for it.
  Class<Color>(L, "Color")
      .Constructor<>()
      .Constructor<float, float, float>()
      .Constructor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticProperty("white", &Color::white)
      .StaticProperty("black", &Color::black)
      .StaticProperty("red", &Color::red)
      .StaticProperty("green", &Color::green)
      .StaticProperty("blue", &Color::blue)
      .StaticProperty("yellow", &Color::yellow)
      .StaticProperty("clear", &Color::clear)
      .Static("Lerp", &Color::Lerp)
      .Meta("__mul", [](Color c, float s) { return c * s; })
      .Meta("__eq", [](Color a, Color b) { return a == b; })
      .Meta("__tostring", [](Color c) {
        // Opaque red, for example, prints as "RGBA(1.00, 0.00, 0.00, 1.00)".
        return "RGBA" + Format({c.r, c.g, c.b, c.a});
      });

  // Euler and LookRotation are each offered in two forms, and each lambda pins down one signature,
  // which the plain address of an overloaded function could not do. LookRotation without an up
  // vector leaves that choice to the engine. The two __mul entries differ in the right operand:
  // another quaternion combines the rotations, a Vector3 is rotated.
  Class<Quaternion>(L, "Quaternion")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Property("normalized", &Quaternion::normalized)
      .StaticProperty("identity", &Quaternion::identity)
      .Static("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
      .Static("Euler", [](Vector3 e) { return Quaternion::Euler(e); })
      .Static("AngleAxis", &Quaternion::AngleAxis)
      .Static("LookRotation", [](Vector3 f) { return Quaternion::LookRotation(f); })
      .Static("LookRotation", [](Vector3 f, Vector3 up) { return Quaternion::LookRotation(f, up); })
      .Static("Inverse", &Quaternion::Inverse)
      .Static("Dot", &Quaternion::Dot)
      .Static("Slerp", &Quaternion::Slerp)
      .Static("Lerp", &Quaternion::Lerp)
      .Meta("__mul", [](Quaternion a, Quaternion b) { return a * b; })
      .Meta("__mul", [](Quaternion q, Vector3 v) { return q * v; })
      .Meta("__eq", [](Quaternion a, Quaternion b) { return a == b; })
      .Meta("__tostring", [](Quaternion q) {
        // w comes last, as in the constructor, so the identity prints as "(0.00, 0.00, 0.00,
        // 1.00)".
        return Format({q.x, q.y, q.z, q.w});
      });
}

}  // namespace lt::bind
