// The notice panel: a label of notice text in a panel that can be closed and toggled from a
// guide icon; a text taller than the view gets a drag collider, and a click on the text opens
// its link with the platform's URL opener.
#pragma once

#include <string>

#include "engine/physics/collider.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace lt {

class UINotice : public Behaviour {
  LT_OBJECT(UINotice)
 public:
  Handle<UILabel> mNoticeLabel;           // "BG/LabelPanel/Label"
  Handle<BoxCollider> mDragLabelColider;  // the label's collider
  Handle<GameObject> mLabelPanel;         // "BG/LabelPanel"
  Handle<GameObject> mCloseBtn;           // "BG/Close"
  Handle<GameObject> mGuideBtn;           // "GuideIcon"
  Handle<GameObject> mNoticeMain;         // "BG"

  // Finds the parts and wires the clicks (once; also when the text is set before it starts).
  void Awake() override { FindParts(); }
  void Start() override { FindParts(); }
  void FindParts();
  // The text with each backslash-n pair as a line break; then the collider follows its size.
  void SetNoticeLabel(const std::string& str);
  // Disables the label's collider below 330 high; otherwise enables it, centre x 306, width 612.
  void CheckSize();
  // The link a click on the label opens: the [url=...] link of the text under the last touch
  // (the text is not laid out, so the first link of the text), or nothing.
  std::string LinkUnderTouch() const;
  void OnLabelClick();
  static void Register();

 private:
  bool wired_ = false;
};

}  // namespace lt
