// Controls: progress bar, slider, button, toggle, input, event listener, play sound, helpers.
#include "engine/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/ui_fields.h"

namespace lt {

namespace {
// Sets a class's `current` for the duration of a callback run and restores it afterwards.
template <class T>
class CurrentScope {
 public:
  // `saved_` is initialised from the slot before the body overwrites it, so scopes nest: when a
  // callback on A changes B, `current` is B while B's callbacks run and A again once they return.
  // The destructor also restores it when a callback throws.
  CurrentScope(T*& slot, T* value) : slot_(slot), saved_(slot) { slot_ = value; }
  ~CurrentScope() { slot_ = saved_; }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  T*& slot_;
  T* saved_;
};
}  // namespace

// ---- UIProgressBar ----------------------------------------------------------------------

UIProgressBar* UIProgressBar::current = nullptr;

void UIProgressBar::set_value(float v) {
  // NaN compares unequal to everything, itself included, so once stored it would defeat the
  // equality test below and each later call would notify again.
  float clamped = std::isnan(v) ? 0.0f : Mathf::Clamp01(v);
  // Snaps to evenly spaced stops, both ends included. With 5 steps, 0.3 becomes round(1.2) / 4 =
  // 0.25. Step counts of 0 and 1 leave the value continuous; 1 would otherwise divide by zero.
  if (steps_ > 1) clamped = std::round(clamped * static_cast<float>(steps_ - 1)) / static_cast<float>(steps_ - 1);
  // Compared after clamping and snapping, so a small move that lands on the same stop is silent.
  // This also ends the recursion when an `onChange` handler sets the value it was just told about.
  if (clamped == value_) return;
  value_ = clamped;
  ApplyForeground();
  CurrentScope<UIProgressBar> scope(current, this);
  onChange.Execute();
}

void UIProgressBar::set_numberOfSteps(int n) {
  steps_ = n < 0 ? 0 : n;
  // Passes the current value through the setter again to snap it to the new stops, which may fire
  // `onChange`: with 3 steps, 0.3 becomes round(0.6) / 2 = 0.5.
  set_value(value_);
}

void UIProgressBar::ApplyForeground() {
  auto* sprite = dynamic_cast<UISprite*>(foregroundWidget.get());
  if (sprite && sprite->type == UISpriteType::Filled) sprite->set_fillAmount(value_);
}

void UIProgressBar::Register() {
  TypeBuilder<UIProgressBar> b("UIProgressBar", Behaviour::StaticType);
  b.Factory();
  ui_detail::Property(b.info(), "value", &UIProgressBar::value, &UIProgressBar::set_value);
  ui_detail::Property(b.info(), "numberOfSteps", &UIProgressBar::numberOfSteps, &UIProgressBar::set_numberOfSteps);
}

void UISlider::Register() { TypeBuilder<UISlider>("UISlider", UIProgressBar::StaticType).Factory(); }

// ---- UIButton ---------------------------------------------------------------------------

UIButton* UIButton::current = nullptr;

void UIButton::set_isEnabled(bool e) {
  is_enabled_ = e;
  // Derived from isEnabled() after the flag is stored, not from the argument. Enabling goes to
  // Normal, which drops an earlier Hover or Pressed.
  state_ = isEnabled() ? UIButtonState::Normal : UIButtonState::Disabled;
}

void UIButton::OnClick() {
  if (!isEnabled() || !isActiveAndEnabled()) return;
  CurrentScope<UIButton> scope(current, this);
  onClick.Execute();
}

void UIButton::OnPress(bool down) {
  // Keeps Disabled in place: without this return, a release arriving after the button was disabled
  // would set it back to Normal.
  if (!isEnabled()) return;
  state_ = down ? UIButtonState::Pressed : UIButtonState::Normal;
}

void UIButton::OnHover(bool over) {
  if (!isEnabled()) return;
  state_ = over ? UIButtonState::Hover : UIButtonState::Normal;
}

void UIButton::Register() {
  TypeBuilder<UIButton> b("UIButton", Behaviour::StaticType);
  b.Factory()
      .Field("defaultColor", &UIButton::defaultColor)
      .Field("hover", &UIButton::hover)
      .Field("pressed", &UIButton::pressed)
      .Field("disabledColor", &UIButton::disabledColor);
  ui_detail::Property(b.info(), "isEnabled", &UIButton::isEnabled, &UIButton::set_isEnabled);
}

// ---- UIToggle ---------------------------------------------------------------------------

UIToggle* UIToggle::current = nullptr;

namespace {
// Non-owning list in the order the toggles awoke. Awake adds a toggle and OnDestroy takes it out,
// so a toggle that has not awoken is invisible to group handling and to GetActiveToggle.
std::vector<UIToggle*>& Toggles() {
  static std::vector<UIToggle*> list;
  return list;
}
}  // namespace

void UIToggle::Awake() {
  if (std::find(Toggles().begin(), Toggles().end(), this) == Toggles().end()) Toggles().push_back(this);
}

void UIToggle::OnDestroy() { std::erase(Toggles(), this); }

UIToggle* UIToggle::GetActiveToggle(int g) {
  for (UIToggle* t : Toggles())
    if (t->group == g && t->value_ && t->alive()) return t;
  return nullptr;
}

void UIToggle::set_value(bool v) { Set(v, true); }

void UIToggle::set_startsActive(bool v) {
  startsActive_ = v;
  // Silent for the whole group: the flag is handed on to the members that get switched off, so
  // none of them fires `onChange` either.
  Set(v, false);
}

void UIToggle::Set(bool v, bool notify) {
  if (v == value_) return;
  // Stored before the rest of the group is switched off, so callbacks of those members already see
  // this toggle on.
  value_ = v;
  if (UIWidget* w = activeSprite.get()) w->set_alpha(v ? 1.0f : 0.0f);
  if (v && group != 0) {
    // Iterates over a copy because the nested Set may run `onChange` handlers, and one that
    // creates or destroys a toggle would change the list under the loop. The nested calls pass
    // false, so they do not walk the group again.
    std::vector<UIToggle*> others = Toggles();
    for (UIToggle* t : others)
      if (t != this && t->group == group && t->value_ && t->alive()) t->Set(false, notify);
  }
  // Comes last, so when B replaces A in a group, A's `onChange` runs before B's.
  if (notify) {
    CurrentScope<UIToggle> scope(current, this);
    onChange.Execute();
  }
}

void UIToggle::OnClick() {
  if (!isActiveAndEnabled()) return;
  // Applies to clicks alone; set_value(false) from code can still leave the group with no member
  // on.
  if (value_ && group != 0 && !optionCanBeNone) return;  // the group keeps one member on
  set_value(!value_);
}

void UIToggle::Register() {
  TypeBuilder<UIToggle> b("UIToggle", Behaviour::StaticType);
  b.Factory().Field("group", &UIToggle::group).Field("optionCanBeNone", &UIToggle::optionCanBeNone);
  ui_detail::Property(b.info(), "startsActive", &UIToggle::startsActive, &UIToggle::set_startsActive);
}

// ---- UIInput ----------------------------------------------------------------------------

UIInput* UIInput::current = nullptr;

namespace {
// Cuts `s` to at most `limit` UTF-8 code points (0: no limit).
std::string LimitCodePoints(const std::string& s, int limit) {
  if (limit <= 0) return s;
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Tested on the first byte of a code point, so the cut cannot split a character. For "aé"
    // (bytes 61 C3 A9) and limit 1, the loop stops at C3 and returns "a"; with limit 2, A9 is
    // skipped as a continuation byte and the whole string is returned.
    if (count == limit) return s.substr(0, i);
    ++count;
  }
  return s;
}
}  // namespace

void UIInput::set_value(const std::string& v) {
  std::string limited = LimitCodePoints(v, characterLimit);
  // Compared after the cut, so typing into a full field changes nothing and fires no `onChange`.
  if (limited == value_) return;
  value_ = std::move(limited);
  // Updated before the callback, so a handler that reads the label finds the new text.
  UpdateLabel();
  CurrentScope<UIInput> scope(current, this);
  onChange.Execute();
}

void UIInput::Insert(const std::string& typed) { set_value(value_ + typed); }

void UIInput::Submit() {
  CurrentScope<UIInput> scope(current, this);
  onSubmit.Execute();
}

void UIInput::OnSelect(bool selected) {
  selected_ = selected;
  UpdateLabel();
}

void UIInput::UpdateLabel() {
  // The default text shows while the field is both empty and unselected; selecting an empty field
  // blanks the label.
  if (UILabel* l = label.get()) l->text = (value_.empty() && !selected_) ? defaultText : value_;
}

void UIInput::Register() {
  TypeBuilder<UIInput> b("UIInput", Behaviour::StaticType);
  b.Factory().Field("defaultText", &UIInput::defaultText).Field("characterLimit", &UIInput::characterLimit);
  ui_detail::Property(b.info(), "value", &UIInput::value, &UIInput::set_value);
}

// ---- UIEventListener --------------------------------------------------------------------

UIEventListener* UIEventListener::Find(GameObject* go) {
  if (!go || !go->alive()) return nullptr;
  return go->GetComponent<UIEventListener>();
}

UIEventListener* UIEventListener::Get(GameObject* go) {
  // Null and destroyed objects give null here, as in Find; the difference is that a missing
  // listener is added.
  if (!go || !go->alive()) return nullptr;
  if (UIEventListener* l = go->GetComponent<UIEventListener>()) return l;
  return go->AddComponent<UIEventListener>();
}

// Each handler copies its delegate first: a handler may replace itself while it runs.
void UIEventListener::OnClick() {
  if (VoidDelegate f = onClick) f(gameObject());
}
void UIEventListener::OnDoubleClick() {
  if (VoidDelegate f = onDoubleClick) f(gameObject());
}
void UIEventListener::OnPress(bool down) {
  if (BoolDelegate f = onPress) f(gameObject(), down);
}
void UIEventListener::OnHover(bool over) {
  if (BoolDelegate f = onHover) f(gameObject(), over);
}
void UIEventListener::OnSelect(bool selected) {
  if (BoolDelegate f = onSelect) f(gameObject(), selected);
}
void UIEventListener::OnDragStart() {
  if (VoidDelegate f = onDragStart) f(gameObject());
}
void UIEventListener::OnDrag(Vector2 delta) {
  if (VectorDelegate f = onDrag) f(gameObject(), delta);
}
void UIEventListener::OnDragEnd() {
  if (VoidDelegate f = onDragEnd) f(gameObject());
}
void UIEventListener::OnDrop(GameObject* dragged) {
  if (ObjectDelegate f = onDrop) f(gameObject(), dragged);
}
void UIEventListener::OnScroll(float delta) {
  if (FloatDelegate f = onScroll) f(gameObject(), delta);
}
void UIEventListener::OnSubmit() {
  if (VoidDelegate f = onSubmit) f(gameObject());
}

void UIEventListener::Register() { TypeBuilder<UIEventListener>("UIEventListener", Component::StaticType).Factory(); }

// ---- UIPlaySound ------------------------------------------------------------------------

bool UIPlaySound::canPlay() const {
  if (!isActiveAndEnabled()) return false;
  // One disabled button on the same object mutes the sound; an object with no button passes.
  for (UIButton* b : gameObject()->GetComponents<UIButton>())
    if (!b->isEnabled()) return false;
  return true;
}

void UIPlaySound::Play() {
  // Counts the requests PlaySound accepted, which includes those made while no sink is installed.
  if (UITools::PlaySound(audioClip.get(), volume, pitch)) ++playCount;
}

void UIPlaySound::OnClick() {
  if (trigger == UISoundTrigger::OnClick && canPlay()) Play();
}
void UIPlaySound::OnPress(bool down) {
  // The direction picks which trigger has to match, so a component set to OnRelease ignores the
  // press and plays on the release.
  if (trigger == (down ? UISoundTrigger::OnPress : UISoundTrigger::OnRelease) && canPlay()) Play();
}
void UIPlaySound::OnHover(bool over) {
  if (trigger == (over ? UISoundTrigger::OnMouseOver : UISoundTrigger::OnMouseOut) && canPlay()) Play();
}
void UIPlaySound::OnEnable() {
  // canPlay() is not consulted here or in OnDisable, so a disabled button does not mute these two
  // triggers.
  if (trigger == UISoundTrigger::OnEnable) Play();
}
void UIPlaySound::OnDisable() {
  if (trigger == UISoundTrigger::OnDisable) Play();
}

void UIPlaySound::Register() {
  TypeBuilder<UIPlaySound>("UIPlaySound", Behaviour::StaticType)
      .Factory()
      .Field("trigger", &UIPlaySound::trigger)
      .Field("volume", &UIPlaySound::volume)
      .Field("pitch", &UIPlaySound::pitch);
}

// ---- UITools ----------------------------------------------------------------------------

namespace UITools {

float soundVolume = 1;

namespace {
SoundSink& Sink() {
  static SoundSink sink;
  return sink;
}
}  // namespace

// Hands back the previous sink, so a caller can install its own for a while and put the old one
// back.
SoundSink SetSoundSink(SoundSink sink) { return std::exchange(Sink(), std::move(sink)); }

bool PlaySound(Object* clip, float volume, float pitch) {
  float v = volume * soundVolume;
  // The threshold applies to the product: volume 0.1 with `soundVolume` 0.05 gives 0.005 and is
  // refused.
  if (!clip || !clip->alive() || v <= 0.01f) return false;
  if (Sink()) Sink()(clip, v, pitch);
  return true;
}

void AddChild(GameObject* parent, GameObject* child) {
  if (!parent || !parent->alive() || !child || !child->alive()) return;
  Transform* t = child->transform();
  t->SetParent(parent->transform(), false);
  // Reset after the parent is set, so that position, rotation and scale are neutral relative to
  // the new parent.
  t->set_localPosition(Vector3::zero());
  t->set_localRotation(Quaternion::identity());
  t->set_localScale(Vector3::one());
  child->set_layer(parent->layer());
}

void SetActive(GameObject* go, bool state) {
  if (go && go->alive()) go->SetActive(state);
}

}  // namespace UITools

}  // namespace lt
