// Scroll views: a clipping panel whose content is moved by drags, and the drag handler that
// items inside it carry to pass their touches on.
//
// Geometry, in the panel's own space: the content bounds are the rectangles of the panel's
// active widgets; the view is the clip region (baseClipRegion centre + clipOffset, size).
// Moving the content by d moves the panel's local position by d and its clip offset by -d,
// so the view stays where it is on screen. Drag amount 0 shows the left / top edge of the
// content, 1 the right / bottom edge.
#pragma once

#include <functional>

#include "engine/scene/component.h"
#include "engine/ui/ui_events.h"
#include "engine/ui/widgets.h"

namespace lt {

enum class UIScrollMovement { Horizontal, Vertical, Unrestricted };

class UIScrollView : public Behaviour {
  LT_OBJECT(UIScrollView)
 public:
  UIScrollMovement movement = UIScrollMovement::Horizontal;
  bool restrictWithinPanel = true;
  float springStrength = 13;  // strength of the spring back within bounds after a release

  // The panel on this object; nullptr when none.
  UIPanel* panel() const;
  // Content bounds in the panel's space: x/y minimum corner, z/w maximum corner; all zero
  // without widgets.
  Vector4 bounds() const;
  bool isDragging() const { return pressed_; }

  void MoveRelative(Vector3 relative);
  // Shows the part of the content given by the two amounts (each clamped to [0, 1]); an
  // axis the movement does not allow, or along which the content fits, is left alone.
  void SetDragAmount(float x, float y);
  void ResetPosition() { SetDragAmount(0, 0); }
  // Moves the content back so that the view stays inside it (or, when the content is
  // smaller, aligned with its left / top edge). At once when `instant`, else with a spring.
  // False when nothing had to move.
  bool RestrictWithinBounds(bool instant);

  // Touch input from the drag handlers: a drag moves the content along the allowed axes;
  // the release restores the bounds when restrictWithinPanel is set.
  void Press(bool pressed);
  void Drag(Vector2 delta);

  static void Register();

 private:
  friend class UIDragScrollView;
  Vector3 Allowed(Vector3 v) const;
  bool pressed_ = false;
};

// On an item of a scroll view: forwards its presses and drags to the scroll view (its own
// reference, or the nearest one among its parents). With onPagePress set (page control),
// presses go to that instead of the scroll view; drags still move the content.
class UIDragScrollView : public Component, public IPressHandler, public IDragHandler, public IScrollHandler {
  LT_OBJECT(UIDragScrollView)
 public:
  Handle<UIScrollView> scrollView;
  std::function<void(bool pressed)> onPagePress;

  UIScrollView* target() const;
  void OnPress(bool down) override;
  void OnDrag(Vector2 delta) override;
  void OnScroll(float) override {}

  static void Register();
};

}  // namespace lt
