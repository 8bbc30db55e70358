// Depth adjusters for nested UI: UISmartPanel lifts its object's panel (and, recursively, the
// panels below it) above the panel it sits in, or above every panel; UISmartWidget lifts its
// widgets by the depth of the nearest ancestor widget. Both act once, when they start.
#pragma once

#include "engine/scene/component.h"

namespace lt {

class UISmartPanel : public Behaviour {
  LT_OBJECT(UISmartPanel)
 public:
  bool is_top = false;
  bool is_recursive = true;
  int32_t increase_depth = 0;

  void Start() override;
  static void Register();
};

class UISmartWidget : public Behaviour {
  LT_OBJECT(UISmartWidget)
 public:
  void Start() override;
  static void Register();
};

}  // namespace lt
