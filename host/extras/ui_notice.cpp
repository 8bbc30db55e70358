/*
 * Shows a notice text and reacts to clicks on its parts. FindParts looks the parts up by path and
 * attaches the click handlers; SetNoticeLabel calls it too, so it doesn't depend on Awake having
 * run. CheckSize updates the label's collider after a text change or a guide click, and a click on
 * the label opens the link that LinkUnderTouch returns.
 */
#include "host/extras/ui_notice.h"

#include "engine/platform/android_activity.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_events.h"

namespace lt {

namespace {
GameObject* Part(Transform* t, const char* path) {
  Transform* found = t->Find(path);
  return found ? found->gameObject() : nullptr;
}
}  // namespace

void UINotice::FindParts() {
  Transform* t = transform();
  if (!t) return;
  // Handles that already hold a part are kept; only empty ones are filled, on each call.
  if (GameObject* label = Part(t, "BG/LabelPanel/Label")) {
    if (!mNoticeLabel) mNoticeLabel = Handle<UILabel>(label->GetComponent<UILabel>());
    if (!mDragLabelColider) mDragLabelColider = Handle<BoxCollider>(label->GetComponent<BoxCollider>());
  }
  if (!mLabelPanel) mLabelPanel = Handle<GameObject>(Part(t, "BG/LabelPanel"));
  if (!mNoticeMain) mNoticeMain = Handle<GameObject>(Part(t, "BG"));
  if (!mCloseBtn) mCloseBtn = Handle<GameObject>(Part(t, "BG/Close"));
  if (!mGuideBtn) mGuideBtn = Handle<GameObject>(Part(t, "GuideIcon"));
  // Handlers are attached once, on the first call to get here, so the parts need to exist by then.
  if (wired_) return;
  wired_ = true;
  Handle<UINotice> self(this);
  if (UIEventListener* close = UIEventListener::Get(mCloseBtn.get()))
    close->onClick = [self](GameObject*) {
      if (UINotice* n = self.get(); n && n->mNoticeMain) n->mNoticeMain->SetActive(false);
    };
  if (UIEventListener* guide = UIEventListener::Get(mGuideBtn.get()))
    guide->onClick = [self](GameObject*) {
      UINotice* n = self.get();
      if (!n) return;
      // The guide icon lies outside BG, so it stays available to reopen the panel after the close
      // button has hidden BG.
      if (GameObject* main = n->mNoticeMain.get()) main->SetActive(!main->activeSelf());
      n->CheckSize();
    };
  if (UILabel* label = mNoticeLabel.get())
    if (UIEventListener* l = UIEventListener::Get(label->gameObject()))
      l->onClick = [self](GameObject*) {
        if (UINotice* n = self.get()) n->OnLabelClick();
      };
}

void UINotice::SetNoticeLabel(const std::string& str) {
  FindParts();
  std::string text;
  text.reserve(str.size());
  for (size_t i = 0; i < str.size(); ++i) {
    // The pair needs a second character, so a lone backslash at the end of the text is kept as it
    // is.
    if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += str[i];
    }
  }
  if (UILabel* label = mNoticeLabel.get()) label->text = text;
  CheckSize();
}

void UINotice::CheckSize() {
  BoxCollider* c = mDragLabelColider.get();
  if (!c) return;
  if (c->size.y < 330) {
    c->set_enabled(false);
    return;
  }
  c->set_enabled(true);
  // Half of the width, so the box spans x 0 to 612; its height and the other centre coordinates
  // are left alone.
  c->center.x = 306;
  c->size.x = 612;
}

// An empty result means there is nothing to open: no label, no current touch, no link tag or no
// closing bracket.
std::string UINotice::LinkUnderTouch() const {
  UILabel* label = mNoticeLabel.get();
  if (!label || !UICamera::currentTouch()) return {};
  const std::string& text = label->text;
  const size_t open = text.find("[url=");
  if (open == std::string::npos) return {};
  // Skips the five characters that open the tag. In "See [url=abc]here", open is 4 and end is 12,
  // so the 3 characters from 9 on are taken: "abc".
  const size_t end = text.find(']', open + 5);
  if (end == std::string::npos) return {};
  return text.substr(open + 5, end - open - 5);
}

void UINotice::OnLabelClick() {
  const std::string url = LinkUnderTouch();
  if (!url.empty()) Android::CurrentActivity().OpenUrl(url);
}

void UINotice::Register() {
  TypeBuilder<UINotice>("UINotice", Behaviour::StaticType)
      .Factory()
      .Field("mNoticeLabel", &UINotice::mNoticeLabel)
      .Field("mDragLabelColider", &UINotice::mDragLabelColider)
      .Field("mLabelPanel", &UINotice::mLabelPanel)
      .Field("mCloseBtn", &UINotice::mCloseBtn)
      .Field("mGuideBtn", &UINotice::mGuideBtn)
      .Field("mNoticeMain", &UINotice::mNoticeMain);
}

}  // namespace lt
