// The immediate-mode GUI: during the GUI pass, components call GUI::Label and the calls are
// appended, in call order, to the frame's draw list. Nothing is rasterised; the draw list is
// what a renderer (or a test) reads. The frame loop calls BeginFrame before each GUI pass,
// which empties the list.
//
// Frame thread only: the draw list has no lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"

namespace lt {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  bool operator==(const Rect& o) const = default;
};

// How one state of a style draws (only the normal state is kept: nothing is interactive).
struct GUIStyleState {
  Color textColor = Color::black();
  bool hasBackground = false;  // no background image unless set
  bool operator==(const GUIStyleState& o) const = default;
};

struct GUIStyle {
  GUIStyleState normal;
  int fontSize = 0;  // 0: the skin's default size
  bool operator==(const GUIStyle& o) const = default;
};

namespace GUI {

// One recorded label. `style` is empty when the label was drawn with the default skin.
struct LabelCommand {
  Rect rect;
  std::string text;
  std::optional<GUIStyle> style;
};

void BeginFrame();
void Label(const Rect& rect, std::string_view text);
void Label(const Rect& rect, std::string_view text, const GUIStyle& style);
const std::vector<LabelCommand>& DrawList();

}  // namespace GUI
}  // namespace lt
