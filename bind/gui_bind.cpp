// Script bindings of engine/gui's value types: Rect (screen rectangles, pixels from the bottom
// left), with the conventional members.
#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/gui/gui.h"
#include "engine/math/vector.h"

namespace lt::bind {

namespace {
// The test is half-open: the left and bottom edges belong to the rectangle, the right and top
// edges do not, so two rectangles that share an edge never both contain a point on it. For x=10,
// width=100, an x of 10 is inside and 110 is outside. A zero or negative width or height contains
// nothing.
bool RectContains(const Rect& r, float x, float y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}
}  // namespace

void BindGui(lua_State* L) {
  // Argument count picks the constructor, none or four.
  Class<Rect>(L, "Rect")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("xMin", [](const Rect& r) { return r.x; })
      .Property("yMin", [](const Rect& r) { return r.y; })
      .Property("xMax", [](const Rect& r) { return r.x + r.width; })
      .Property("yMax", [](const Rect& r) { return r.y + r.height; })
      .Property("center", [](const Rect& r) { return Vector2(r.x + r.width / 2, r.y + r.height / 2); })
      .Property("size", [](const Rect& r) { return Vector2(r.width, r.height); })
      .Method("Contains", [](const Rect& r, Vector2 p) { return RectContains(r, p.x, p.y); })
      .Meta("__eq", [](const Rect& a, const Rect& b) { return a == b; });
}

}  // namespace lt::bind
