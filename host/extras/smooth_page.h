// Page steps on a scroll view: the children of the object are the pages, each as long as its
// widget along the scroll view's movement, and the view eases to the start of the current
// page (as a drag amount over a content length of 468).
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/transform.h"
#include "engine/ui/scroll_view.h"

namespace lt {

struct SmoothPageItem {
  Handle<Transform> trans;
  int32_t length = 0;
};

class SmoothPage : public Behaviour {
  LT_OBJECT(SmoothPage)
 public:
  std::vector<SmoothPageItem> pages;
  Handle<UIScrollView> scrollview;
  float content_length = 0;
  int32_t current_page = 0;
  float to_amount = 0;
  bool moving = false;

  static constexpr float kContentLength = 468;

  void Start() override;
  void Update() override;
  // Advances a move by `dt` seconds (what Update does with the frame time).
  void Step(float dt);
  void PageDown();
  void PageUp();
  void FirstPage();
  void OnDestroy() override { pages.clear(); }
  static void Register();

 private:
  void StartMove();
  bool vertical() const;
};

}  // namespace lt
