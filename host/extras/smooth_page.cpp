/*
 * Scrolls a view to the start of one of its pages. Start measures the pages once; the page steps
 * change current_page and call StartMove, which turns it into a target drag amount and sets
 * moving. Update then runs Step each frame, which eases the view to that target and clears moving
 * on arrival.
 */
#include "host/extras/smooth_page.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace lt {

bool SmoothPage::vertical() const {
  UIScrollView* sv = scrollview.get();
  return sv && sv->movement == UIScrollMovement::Vertical;
}

void SmoothPage::Start() {
  if (!scrollview) scrollview = Handle<UIScrollView>(gameObject()->GetComponentInParent<UIScrollView>(true));
  pages.clear();
  const bool v = vertical();
  for (Transform* child : transform()->children()) {
    SmoothPageItem item;
    item.trans = Handle<Transform>(child);
    // A child without a widget still counts as a page, with length 0.
    if (UIWidget* w = child->gameObject()->GetComponent<UIWidget>()) item.length = v ? w->height() : w->width();
    pages.push_back(item);
  }
  content_length = kContentLength;
  current_page = 0;
  StartMove();
}

void SmoothPage::StartMove() {
  const int count = static_cast<int>(pages.size());
  // The stored page is left as it is; only the target is kept inside the pages.
  const int p = count == 0 ? 0 : std::clamp(current_page, 0, count - 1);
  // Sums the pages before the target, not the target itself: lengths 117, 117 and 300 with page 2
  // give 234, so the amount is 234 / 468 = 0.5.
  float before = 0;
  for (int i = 0; i < p; ++i) before += static_cast<float>(pages[static_cast<size_t>(i)].length);
  to_amount = before / kContentLength;
  moving = true;
}

void SmoothPage::Update() { Step(Time::deltaTime()); }

void SmoothPage::Step(float dt) {
  if (!moving) return;
  UIScrollView* sv = scrollview.get();
  UIPanel* panel = sv ? sv->panel() : nullptr;
  // Without a panel the move stays pending, as moving is still true.
  if (!panel) return;
  const bool v = vertical();
  const float offset = v ? panel->clipOffset.y : panel->clipOffset.x;
  float amount = std::fabs(offset) / kContentLength;
  // Covers dt / 0.1 of the remaining way: from 0 towards 0.5, a dt of 0.02 gives 0.1.
  amount += (to_amount - amount) * dt / 0.1f;
  // Easing alone would only close in on the target, so the last 0.01 is a jump that ends the move.
  if (std::fabs(amount - to_amount) <= 0.01f) {
    amount = to_amount;
    moving = false;
  }
  if (v)
    sv->SetDragAmount(0.5f, amount);
  else
    sv->SetDragAmount(amount, 0.5f);
}

void SmoothPage::PageDown() {
  ++current_page;
  StartMove();
}

void SmoothPage::PageUp() {
  --current_page;
  StartMove();
}

void SmoothPage::FirstPage() {
  current_page = 0;
  StartMove();
}

void SmoothPage::Register() {
  TypeBuilder<SmoothPage>("SmoothPage", Behaviour::StaticType)
      .Factory()
      .Field("scrollview", &SmoothPage::scrollview)
      .Field("content_length", &SmoothPage::content_length)
      .Field("current_page", &SmoothPage::current_page)
      .Field("to_amount", &SmoothPage::to_amount)
      .Field("moving", &SmoothPage::moving);
}

}  // namespace lt
