// The toolkit's type declarations, registered in base-before-derived order.
#include "engine/ui/ui.h"

namespace lt {

// Registers the toolkit's component types once: the static flag is set before the work, so later
// calls return at once. RegisterComponentTypes must run first, since the toolkit's own types are
// declared on bases such as Component and Behaviour.
void RegisterUITypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterComponentTypes();
  UIAtlas::Register();
  UIFont::Register();
  UIWidget::Register();
  UILabel::Register();
  UISprite::Register();
  UITexture::Register();
  UIPanel::Register();
  UIRoot::Register();
  UIProgressBar::Register();
  UISlider::Register();
  UIButton::Register();
  UIToggle::Register();
  UIInput::Register();
  UIEventListener::Register();
  UIPlaySound::Register();
  UITweener::Register();
  TweenAlpha::Register();
  TweenPosition::Register();
  TweenScale::Register();
  TweenColor::Register();
  SpringPanel::Register();
  UIScrollView::Register();
  UIDragScrollView::Register();
}

}  // namespace lt
