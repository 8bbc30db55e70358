/*
 * Turns a swipe over a paged view into a page number and a target for the panel's spring. Awake
 * fills in empty handles, stores the panel's starting position and hooks the drag items, which
 * then call OnItemPressed on press and release. The press stores the touch's id and position; the
 * release is measured against them, may change mCurrentPage by one and then reports the page.
 */
#include "host/extras/ui_drag_page_scroll_view.h"

#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/tweens.h"
#include "engine/ui/ui_events.h"

namespace lt {

void UIDragPageScrollView::Awake() {
  GameObject* go = gameObject();
  if (!scrollView) scrollView = Handle<UIScrollView>(go->GetComponent<UIScrollView>());
  if (!uiPanel) uiPanel = Handle<UIPanel>(go->GetComponent<UIPanel>());
  // Serves as the panel's place for page 1 in the later page positions.
  if (UIPanel* p = uiPanel.get()) mCachedStartPos = p->transform()->localPosition();
  SwitchItemsToPageControl();
}

void UIDragPageScrollView::SwitchItemsToPageControl() {
  // Starting one level up also hooks items beside this object. Items created later need another
  // call.
  Transform* parent = transform()->parent();
  GameObject* top = parent ? parent->gameObject() : gameObject();
  Handle<UIDragPageScrollView> self(this);
  for (UIDragScrollView* item : top->GetComponentsInChildren<UIDragScrollView>(true)) {
    item->onPagePress = [self](bool pressed) {
      if (UIDragPageScrollView* s = self.get()) s->OnItemPressed(pressed);
    };
  }
}

void UIDragPageScrollView::OnItemPressed(bool pressed) {
  const UITouch* touch = UICamera::currentTouch();
  const int id = UICamera::currentTouchID();
  const Vector2 pos = touch ? touch->pos : UICamera::lastTouchPosition();
  if (pressed) {
    mStartPressID = id;
    mStartPos = Vector3(pos.x, pos.y, 0);
    return;
  }
  mEndPressID = id;
  mEndPos = Vector3(pos.x, pos.y, 0);
  // A release by a different touch than the last press is dropped, without a callback.
  if (mEndPressID != mStartPressID) return;
  const float dx = mEndPos.x - mStartPos.x;
  bool changed = false;
  // The distance must be exceeded: with 50, going from x 300 to 240 gives -60 and turns to the
  // next page, while exactly -50 does not. However long the swipe, it turns one page.
  if (dx < -static_cast<float>(mTriggerDistance) && mCurrentPage < mMaxPage) {
    ++mCurrentPage;
    changed = true;
  } else if (dx > static_cast<float>(mTriggerDistance) && mCurrentPage > mMinPage) {
    --mCurrentPage;
    changed = true;
  }
  if (changed) {
    if (UIPanel* p = uiPanel.get()) {
      const Vector3 now = p->transform()->localPosition();
      // Counted from the starting x, not the present one, so a panel still in motion gets an exact
      // page position: start 0 and width 432 put page 3 at -864.
      const float x = mCachedStartPos.x - static_cast<float>(mPageWidth) * static_cast<float>(mCurrentPage - 1);
      SpringPanel::Begin(p->gameObject(), Vector3(x, now.y, now.z), 8);
    }
  }
  // Runs on each matched release, even when the page stayed the same.
  if (onPageChange) {
    auto callback = onPageChange;  // the callback may replace itself
    callback(mCurrentPage);
  }
}

void UIDragPageScrollView::Register() {
  TypeBuilder<UIDragPageScrollView>("UIDragPageScrollView", Behaviour::StaticType)
      .Factory()
      .Field("scrollView", &UIDragPageScrollView::scrollView)
      .Field("uiPanel", &UIDragPageScrollView::uiPanel)
      .Field("mStartPressID", &UIDragPageScrollView::mStartPressID)
      .Field("mEndPressID", &UIDragPageScrollView::mEndPressID)
      .Field("mStartPos", &UIDragPageScrollView::mStartPos)
      .Field("mEndPos", &UIDragPageScrollView::mEndPos)
      .Field("mCachedStartPos", &UIDragPageScrollView::mCachedStartPos)
      .Field("mMinPage", &UIDragPageScrollView::mMinPage)
      .Field("mMaxPage", &UIDragPageScrollView::mMaxPage)
      .Field("mCurrentPage", &UIDragPageScrollView::mCurrentPage)
      .Field("mPageWidth", &UIDragPageScrollView::mPageWidth)
      .Field("mTriggerDistance", &UIDragPageScrollView::mTriggerDistance);
}

}  // namespace lt
