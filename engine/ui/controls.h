// The toolkit's controls: progress bar and slider, button, toggle, text input, the
// per-object event listener, the play-sound component, and small helpers (UITools).
//
// Callback conventions: change and click lists are UICallbackLists of no-argument
// callbacks; while they run, the sending class's static `current` names the sender (and is
// restored afterwards, so nested sends unwind correctly). A value setter fires the change
// list only when the value really changes. The event listener's callbacks are plain
// std::functions: assigning one replaces the previous handler.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/component.h"
#include "engine/ui/ui_events.h"
#include "engine/ui/widgets.h"

namespace lt {

class GameObject;

// A value in [0, 1] shown by a foreground widget. A filled-sprite foreground shows it as its
// fill amount.
class UIProgressBar : public Behaviour {
  LT_OBJECT(UIProgressBar)
 public:
  // The value in [0, 1]; NaN reads as 0. With numberOfSteps above 1 it snaps to the nearest
  // of that many evenly spaced steps.
  float value() const { return value_; }
  void set_value(float v);
  int numberOfSteps() const { return steps_; }
  void set_numberOfSteps(int n);

  Handle<UIWidget> foregroundWidget;
  Handle<UIWidget> backgroundWidget;
  Handle<UIWidget> thumb;
  UICallbackList onChange;

  static UIProgressBar* current;
  static void Register();

 protected:
  void ApplyForeground();

 private:
  float value_ = 1;
  int steps_ = 0;
};

class UISlider : public UIProgressBar {
  LT_OBJECT(UISlider)
 public:
  static void Register();
};

enum class UIButtonState { Normal, Hover, Pressed, Disabled };

class UIButton : public Behaviour, public IClickHandler, public IPressHandler, public IHoverHandler {
  LT_OBJECT(UIButton)
 public:
  // Enabled as a behaviour and not switched off; a button that is not enabled ignores
  // clicks, and touches do not reach its object at all.
  bool isEnabled() const { return enabled() && is_enabled_; }
  void set_isEnabled(bool e);
  UIButtonState state() const { return state_; }

  Color defaultColor = Color::white();
  Color hover{225 / 255.0f, 200 / 255.0f, 150 / 255.0f, 1};
  Color pressed{183 / 255.0f, 163 / 255.0f, 123 / 255.0f, 1};
  Color disabledColor{0.5f, 0.5f, 0.5f, 1};
  Handle<GameObject> tweenTarget;
  UICallbackList onClick;

  void OnClick() override;
  void OnPress(bool down) override;
  void OnHover(bool over) override;

  static UIButton* current;
  static void Register();

 private:
  bool is_enabled_ = true;
  UIButtonState state_ = UIButtonState::Normal;
};

// An on/off control. Toggles sharing a non-zero group are exclusive: switching one on
// switches the others off. A click flips it, except that the one "on" member of a group
// without optionCanBeNone stays on.
class UIToggle : public Behaviour, public IClickHandler {
  LT_OBJECT(UIToggle)
 public:
  bool value() const { return value_; }
  // Sets the value, keeps the group exclusive and fires onChange when it changed.
  void set_value(bool v);
  // Sets the value (group rules included), firing onChange only when `notify`.
  void Set(bool v, bool notify);
  // The initial state from a template: sets the value without firing onChange.
  bool startsActive() const { return startsActive_; }
  void set_startsActive(bool v);

  int group = 0;
  bool optionCanBeNone = false;
  Handle<UIWidget> activeSprite;  // shown (alpha 1) when on, hidden (alpha 0) when off
  UICallbackList onChange;

  void OnClick() override;
  void Awake() override;
  void OnDestroy() override;

  static UIToggle* current;
  // The "on" toggle of a group; nullptr when none.
  static UIToggle* GetActiveToggle(int group);
  static void Register();

 private:
  bool value_ = false;
  bool startsActive_ = false;
};

// A text input. Typing is simulated with Insert; the value is limited to characterLimit
// characters (UTF-8 code points; 0 means no limit) and shown by the label (defaultText when
// empty).
class UIInput : public Behaviour, public ISelectHandler, public ISubmitHandler {
  LT_OBJECT(UIInput)
 public:
  const std::string& value() const { return value_; }
  void set_value(const std::string& v);
  // Appends typed text at the end, within the limit.
  void Insert(const std::string& typed);
  // Fires onSubmit.
  void Submit();
  bool isSelected() const { return selected_; }

  std::string defaultText;
  int characterLimit = 0;
  Handle<UILabel> label;
  UICallbackList onChange;
  UICallbackList onSubmit;

  void OnSelect(bool selected) override;
  void OnSubmit() override { Submit(); }

  static UIInput* current;
  static void Register();

 private:
  void UpdateLabel();
  std::string value_;
  bool selected_ = false;
};

// The per-object event listener: one per scene object (Get creates it once), with one
// replaceable handler per event, each told the object.
class UIEventListener : public Component,
                        public IClickHandler,
                        public IDoubleClickHandler,
                        public IPressHandler,
                        public IHoverHandler,
                        public ISelectHandler,
                        public IDragHandler,
                        public IDropHandler,
                        public IScrollHandler,
                        public ISubmitHandler {
  LT_OBJECT(UIEventListener)
 public:
  using VoidDelegate = std::function<void(GameObject*)>;
  using BoolDelegate = std::function<void(GameObject*, bool)>;
  using VectorDelegate = std::function<void(GameObject*, Vector2)>;
  using FloatDelegate = std::function<void(GameObject*, float)>;
  using ObjectDelegate = std::function<void(GameObject*, GameObject*)>;

  // The listener of `go`, added when it has none; nullptr for a missing or destroyed object.
  static UIEventListener* Get(GameObject* go);
  // The listener of `go` without adding one.
  static UIEventListener* Find(GameObject* go);

  Handle<Object> parameter;  // free for the owner's use
  VoidDelegate onSubmit, onClick, onDoubleClick, onDragStart, onDragEnd;
  BoolDelegate onHover, onPress, onSelect;
  VectorDelegate onDrag;
  FloatDelegate onScroll;
  ObjectDelegate onDrop;

  void OnClick() override;
  void OnDoubleClick() override;
  void OnPress(bool down) override;
  void OnHover(bool over) override;
  void OnSelect(bool selected) override;
  void OnDragStart() override;
  void OnDrag(Vector2 delta) override;
  void OnDragEnd() override;
  void OnDrop(GameObject* dragged) override;
  void OnScroll(float delta) override;
  void OnSubmit() override;

  static void Register();
};

enum class UISoundTrigger { OnClick, OnMouseOver, OnMouseOut, OnPress, OnRelease, Custom, OnEnable, OnDisable };

// Plays its clip through UITools::PlaySound when its trigger happens (Custom: only Play()).
// It plays only while enabled and, when its object has a button, while that is enabled.
class UIPlaySound : public Behaviour, public IClickHandler, public IPressHandler, public IHoverHandler {
  LT_OBJECT(UIPlaySound)
 public:
  Handle<Object> audioClip;
  UISoundTrigger trigger = UISoundTrigger::OnClick;
  float volume = 1;
  float pitch = 1;
  int playCount = 0;  // how many times this component made a sound

  // A destroyed component holds no asset: unloading unused assets can release it at once.
  void OnDestroy() override { audioClip.reset(); }

  bool canPlay() const;
  void Play();

  void OnClick() override;
  void OnPress(bool down) override;
  void OnHover(bool over) override;
  void OnEnable() override;
  void OnDisable() override;

  static void Register();
};

namespace UITools {
// Global sound volume for UI sounds (0 silences them).
extern float soundVolume;
// Where UI sounds go (there is no mixer): called with clip, volume (already multiplied by
// soundVolume) and pitch. Returns the previous sink.
using SoundSink = std::function<void(Object* clip, float volume, float pitch)>;
SoundSink SetSoundSink(SoundSink sink);
// Plays `clip` when it exists and the effective volume is above 0.01; true when played.
bool PlaySound(Object* clip, float volume = 1, float pitch = 1);
// Makes `child` a child of `parent` with local position zero, identity rotation and unit
// scale, on the parent's layer. Nothing when either is missing.
void AddChild(GameObject* parent, GameObject* child);
// Activates or deactivates an object (nothing for a missing one).
void SetActive(GameObject* go, bool state);
}  // namespace UITools

}  // namespace lt
