// Scroll view geometry (bounds, drag amount, restriction) and the drag handler.
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <limits>

#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/tweens.h"

namespace lt {

UIPanel* UIScrollView::panel() const {
  GameObject* go = gameObject();
  return go ? go->GetComponent<UIPanel>() : nullptr;
}

// Seeds an inside-out box, so the first corner sets all four sides. The `any` flag keeps those
// infinities from reaching callers when there is no widget.
Vector4 UIScrollView::bounds() const {
  UIPanel* p = panel();
  if (!p) return {};
  Transform* pt = p->transform();
  constexpr float inf = std::numeric_limits<float>::infinity();
  Vector4 b{inf, inf, -inf, -inf};
  bool any = false;
  for (UIWidget* w : p->SortedWidgets()) {
    UIRectCorners r = w->localRect();
    Transform* wt = w->transform();
    // All four corners are needed: under a rotated widget, any of them can become the extreme one
    // in panel space.
    for (Vector3 corner : {Vector3(r.x, r.y, 0), Vector3(r.z, r.w, 0), Vector3(r.x, r.w, 0), Vector3(r.z, r.y, 0)}) {
      Vector3 c = pt->InverseTransformPoint(wt->TransformPoint(corner));
      b = {std::min(b.x, c.x), std::min(b.y, c.y), std::max(b.z, c.x), std::max(b.w, c.y)};
      any = true;
    }
  }
  return any ? b : Vector4{};
}

Vector3 UIScrollView::Allowed(Vector3 v) const {
  switch (movement) {
    case UIScrollMovement::Horizontal:
      return {v.x, 0, 0};
    case UIScrollMovement::Vertical:
      return {0, v.y, 0};
    case UIScrollMovement::Unrestricted:
      return {v.x, v.y, 0};
  }
  return {};
}

// Position and clip offset must change together. Callers that want the view shifted by s over the
// content pass -s.
void UIScrollView::MoveRelative(Vector3 relative) {
  UIPanel* p = panel();
  if (!p) return;
  Transform* t = p->transform();
  t->set_localPosition(t->localPosition() + relative);
  p->clipOffset = p->clipOffset - Vector2(relative.x, relative.y);
}

// With content from x 0 to 500, a view 200 wide and x = 0.5, the view's left edge belongs at 0 +
// 0.5 * 300 = 150. If it is at 0, shift is 150 and the content moves by -150. The y amount counts
// down from the top edge, as y grows upwards.
void UIScrollView::SetDragAmount(float x, float y) {
  UIPanel* p = panel();
  if (!p) return;
  x = Mathf::Clamp01(x);
  y = Mathf::Clamp01(y);
  Vector4 b = bounds();
  Vector2 size{p->baseClipRegion.z, p->baseClipRegion.w};
  Vector2 centre = Vector2(p->baseClipRegion.x, p->baseClipRegion.y) + p->clipOffset;
  Vector3 shift;  // how far the view moves
  float cw = b.z - b.x, ch = b.w - b.y;
  if (cw > size.x) shift.x = (b.x + x * (cw - size.x)) - (centre.x - size.x * 0.5f);
  if (ch > size.y) shift.y = (b.w - y * (ch - size.y)) - (centre.y + size.y * 0.5f);
  shift = Allowed(shift);
  if (shift.x != 0 || shift.y != 0) MoveRelative(-shift);
}

bool UIScrollView::RestrictWithinBounds(bool instant) {
  UIPanel* p = panel();
  if (!p) return false;
  Vector4 b = bounds();
  Vector2 size{p->baseClipRegion.z, p->baseClipRegion.w};
  Vector2 centre = Vector2(p->baseClipRegion.x, p->baseClipRegion.y) + p->clipOffset;
  float left = centre.x - size.x * 0.5f, right = centre.x + size.x * 0.5f;
  float bottom = centre.y - size.y * 0.5f, top = centre.y + size.y * 0.5f;
  Vector3 shift;
  // Tested first because content narrower than the view can lie inside both view edges at once,
  // and the edge tests below would then have no single answer.
  if (b.z - b.x <= size.x) {
    shift.x = b.x - left;
  } else if (left < b.x) {
    shift.x = b.x - left;
  } else if (right > b.z) {
    shift.x = b.z - right;
  }
  if (b.w - b.y <= size.y) {
    shift.y = b.w - top;
  } else if (top > b.w) {
    shift.y = b.w - top;
  } else if (bottom < b.y) {
    shift.y = b.y - bottom;
  }
  shift = Allowed(shift);
  // Checked after Allowed, so an overshoot on a locked axis does not count. Shifts under 0.001
  // units are ignored.
  if (shift.sqrMagnitude() < 1e-6f) return false;
  if (instant) {
    MoveRelative(-shift);
  } else {
    Transform* t = p->transform();
    // The spring gets a fixed local position, worked out from the bounds at this moment, and
    // adjusts the clip offset itself as it moves. True is returned although the movement has only
    // begun.
    SpringPanel::Begin(p->gameObject(), t->localPosition() - shift, springStrength);
  }
  return true;
}

void UIScrollView::Press(bool down) {
  pressed_ = down;
  if (down) {
    // A spring still running would pull against the finger. The next release that needs one
    // enables it again through SpringPanel::Begin.
    if (auto* sp = gameObject() ? gameObject()->GetComponent<SpringPanel>() : nullptr) sp->set_enabled(false);
  } else if (restrictWithinPanel) {
    RestrictWithinBounds(false);
  }
}

// No bounds are applied here, so a drag can overshoot; the release in Press brings the content
// back.
void UIScrollView::Drag(Vector2 delta) {
  if (!pressed_) return;
  MoveRelative(Allowed({delta.x, delta.y, 0}));
}

void UIScrollView::Register() {
  TypeBuilder<UIScrollView>("UIScrollView", Behaviour::StaticType)
      .Factory()
      .Field("movement", &UIScrollView::movement)
      .Field("restrictWithinPanel", &UIScrollView::restrictWithinPanel)
      .Field("springStrength", &UIScrollView::springStrength);
}

UIScrollView* UIDragScrollView::target() const {
  if (UIScrollView* s = scrollView.get()) return s;
  GameObject* go = gameObject();
  return go ? go->GetComponentInParent<UIScrollView>(true) : nullptr;
}

void UIDragScrollView::OnPress(bool down) {
  // Runs a copy, so the handler may replace or clear onPagePress while it is being called.
  if (std::function<void(bool)> hook = onPagePress) {
    hook(down);
    // Sets the flag directly because Drag ignores movement without it, while Press would also stop
    // the spring and restore the bounds on release.
    if (UIScrollView* s = target()) s->pressed_ = down;  // drags still move the content
    return;
  }
  if (UIScrollView* s = target()) s->Press(down);
}

void UIDragScrollView::OnDrag(Vector2 delta) {
  if (UIScrollView* s = target()) s->Drag(delta);
}

void UIDragScrollView::Register() {
  TypeBuilder<UIDragScrollView>("UIDragScrollView", Component::StaticType).Factory();
}

}  // namespace lt
