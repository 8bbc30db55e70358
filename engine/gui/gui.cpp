/*
 * Collects label calls in one function-local static list, copying each text so the caller's buffer
 * need not outlive the call.
 */
#include "engine/gui/gui.h"

namespace lt::GUI {

namespace {
std::vector<LabelCommand>& List() {
  static std::vector<LabelCommand> list;
  return list;
}
}  // namespace

void BeginFrame() { List().clear(); }

void Label(const Rect& rect, std::string_view text) { List().push_back({rect, std::string(text), std::nullopt}); }

void Label(const Rect& rect, std::string_view text, const GUIStyle& style) {
  List().push_back({rect, std::string(text), style});
}

// This is the live list: later Label calls may move its elements.
const std::vector<LabelCommand>& DrawList() { return List(); }

}  // namespace lt::GUI
