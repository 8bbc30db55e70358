// Page swipes on a scroll view: a press and a release of one touch further apart than the
// trigger distance turn the page (left swipe: next page), and the panel springs to show it.
// The scroll view's drag handlers in its parent's subtree report their presses here instead
// of to the scroll view.
#pragma once

#include <functional>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/widgets.h"

namespace lt {

class UIDragPageScrollView : public Behaviour {
  LT_OBJECT(UIDragPageScrollView)
 public:
  Handle<UIScrollView> scrollView;
  Handle<UIPanel> uiPanel;
  int32_t mStartPressID = 0;
  int32_t mEndPressID = 0;
  Vector3 mStartPos;
  Vector3 mEndPos;
  Vector3 mCachedStartPos;
  int32_t mMinPage = 1;
  int32_t mMaxPage = 6;
  int32_t mCurrentPage = 1;
  int32_t mPageWidth = 432;
  std::function<void(int)> onPageChange;
  int32_t mTriggerDistance = 50;

  void Awake() override;
  // Switches every drag handler under the parent (or this object, at the top) to page control.
  void SwitchItemsToPageControl();
  // A page item's press (true) or release (false), with the touch being handled.
  void OnItemPressed(bool pressed);
  void OnDestroy() override { onPageChange = nullptr; }
  static void Register();
};

}  // namespace lt
