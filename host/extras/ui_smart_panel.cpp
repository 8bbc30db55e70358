/*
 * Raises the depths of panels and widgets at start by an amount taken from what encloses them.
 * UISmartPanel starts from the enclosing panel's depth, or from the next unused one, and adds
 * increase_depth; UISmartWidget takes the depth of an ancestor's widget. Both add to the present
 * depths, so running Start twice would shift them twice.
 */
#include "host/extras/ui_smart_panel.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/widgets.h"

namespace lt {

void UISmartPanel::Start() {
  GameObject* go = gameObject();
  int base = 0;
  if (is_top) {
    base = UIPanel::nextUnusedDepth();
  } else {
    Transform* p = transform()->parent();
    // The search begins at the parent, so the object's own panel isn't taken as its base.
    UIPanel* above = p ? p->gameObject()->GetComponentInParent<UIPanel>(true) : nullptr;
    base = above ? above->depth() : 0;
  }
  const int add = base + increase_depth;
  if (add == 0) return;
  UIPanel* own = go->GetComponent<UIPanel>();
  if (!own) {
    Debug::LogError("UISmartPanel should belong to the gamoObject contains UIPanel");
    return;
  }
  own->set_depth(own->depth() + add);
  if (!is_recursive) return;
  // The own panel is skipped because it was raised above. A base of 5 and increase_depth 2 take it
  // from 1 to 8 and a nested panel from 3 to 10.
  for (UIPanel* panel : go->GetComponentsInChildren<UIPanel>(true))
    if (panel != own) panel->set_depth(panel->depth() + add);
}

void UISmartPanel::Register() {
  TypeBuilder<UISmartPanel>("UISmartPanel", Behaviour::StaticType)
      .Factory()
      .Field("is_top", &UISmartPanel::is_top)
      .Field("is_recursive", &UISmartPanel::is_recursive)
      .Field("increase_depth", &UISmartPanel::increase_depth);
}

void UISmartWidget::Start() {
  Transform* p = transform()->parent();
  int add = 0;
  // The nearest ancestor carrying a widget decides; a depth of 0 there changes nothing.
  for (Transform* t = p; t; t = t->parent()) {
    if (UIWidget* w = t->gameObject()->GetComponent<UIWidget>()) {
      add = w->depth();
      break;
    }
  }
  if (add == 0) return;
  // One shared amount keeps their order: with 10 above, depths 1 and 2 become 11 and 12.
  for (UIWidget* w : gameObject()->GetComponentsInChildren<UIWidget>(true)) w->set_depth(w->depth() + add);
}

void UISmartWidget::Register() { TypeBuilder<UISmartWidget>("UISmartWidget", Behaviour::StaticType).Factory(); }

}  // namespace lt
