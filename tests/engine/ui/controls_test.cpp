// Controls and event dispatch: progress values, the per-object listener, click order and
// replacement, disabled buttons, toggles, inputs, simulated touches and UI sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/engine/ui/ui_fixture.h"

namespace lt::test {
namespace {

// Call log shared by ClickNote and by lambdas that capture nothing. It is a function static and
// lives on between tests, so SetUp clears it; tests compare its order to check how UICamera walks
// an object's components.
std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

// A component with its own OnClick, as a script behaviour has.
class ClickNote : public Behaviour, public IClickHandler, public IPressHandler {
 public:
  std::string label;
  bool throwOnClick = false;
  void OnClick() override {
    Trace().push_back(label + ".OnClick");
    // Thrown after the entry is written, so the trace shows that the handler ran even though it
    // failed.
    if (throwOnClick) throw std::runtime_error("click failed");
  }
  void OnPress(bool down) override { Trace().push_back(label + (down ? ".press" : ".release")); }
};

// Notes run in the order in which they are added, so the order of AddNote and AddComponent calls
// in a test is part of what it checks.
ClickNote* AddNote(GameObject* go, const std::string& label) {
  auto* n = go->AddComponent<ClickNote>();
  n->label = label;
  return n;
}

class ControlsTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    Trace().clear();
  }
};

TEST_F(ControlsTest, ProgressValueIsClampedAndChangesFireOnce) {
  Handle<GameObject> go = Make("bar");
  auto* bar = go->AddComponent<UIProgressBar>();
  int changes = 0;
  UIProgressBar* seen = nullptr;
  bar->onChange.Add([&] {
    ++changes;
    // current is set just for the length of the callback, so it is copied here to be checked after
    // set_value has returned.
    seen = UIProgressBar::current;
  });
  struct Case {
    float in;
    float out;
    bool fires;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The cases share one bar and build on each other. It starts at 1, so the first sets nothing
  // new. Changes are judged after clamping: -0.5 moves 0.25 to 0 and fires, -3 also clamps to 0
  // and doesn't. NaN becomes 0, a change from 1.
  for (const Case& c :
       {Case{1.0f, 1.0f, false}, Case{0.25f, 0.25f, true}, Case{0.25f, 0.25f, false}, Case{-0.5f, 0.0f, true},
        Case{-3.0f, 0.0f, false}, Case{7.0f, 1.0f, true}, Case{nan, 0.0f, true}, Case{0.999f, 0.999f, true}}) {
    SCOPED_TRACE(c.in);
    changes = 0;
    bar->set_value(c.in);
    EXPECT_FLOAT_EQ(bar->value(), c.out);
    EXPECT_EQ(changes, c.fires ? 1 : 0);
  }
  EXPECT_EQ(seen, bar);
  EXPECT_EQ(UIProgressBar::current, nullptr) << "restored after the callbacks";

  // Steps snap the value; a filled foreground sprite shows it.
  Handle<GameObject> fg = Make("fg", go.get());
  auto* fill = fg->AddComponent<UISprite>();
  fill->type = UISpriteType::Filled;
  bar->foregroundWidget = fill;
  // Five steps lie 1/(5-1) = 0.25 apart, and the current value is snapped at once: 0.999 becomes
  // 1.
  bar->set_numberOfSteps(5);  // 0, .25, .5, .75, 1
  EXPECT_FLOAT_EQ(bar->value(), 1.0f);
  // 0.3 / 0.25 = 1.2 rounds to step 1, which is 0.25; 0.4 further down is 1.6 steps and rounds to
  // step 2, 0.5.
  bar->set_value(0.3f);
  EXPECT_FLOAT_EQ(bar->value(), 0.25f);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.25f);
  bar->set_value(0.4f);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  EXPECT_FLOAT_EQ(fill->fillAmount(), 0.5f);
}

TEST_F(ControlsTest, EventListenerIsCreatedOncePerObject) {
  Handle<GameObject> a = Make("a");
  Handle<GameObject> b = Make("b");
  // Find just looks and returns null when there is no listener; Get adds one on first use and
  // afterwards returns the same component.
  EXPECT_EQ(UIEventListener::Find(a.get()), nullptr);
  UIEventListener* la = UIEventListener::Get(a.get());
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(UIEventListener::Get(a.get()), la);
  EXPECT_EQ(UIEventListener::Find(a.get()), la);
  EXPECT_EQ(a->GetComponents<UIEventListener>().size(), 1u);
  EXPECT_NE(UIEventListener::Get(b.get()), la);
  Handle<GameObject> dead = Make("dead");
  DestroyImmediate(dead.get());
  EXPECT_EQ(UIEventListener::Get(dead.get()), nullptr);
  EXPECT_EQ(UIEventListener::Get(nullptr), nullptr);
  EXPECT_TRUE(dead->components().size() <= 1u) << "nothing added to a destroyed object";
}

TEST_F(ControlsTest, ClickReachesEveryHandlerInComponentOrder) {
  Handle<GameObject> go = Make("btn");
  AddNote(go.get(), "first");
  // Get adds the listener at this point, which places it between "first" and the button in
  // component order.
  UIEventListener::Get(go.get())->onClick = [](GameObject* g) { Trace().push_back("listener:" + g->name()); };
  auto* button = go->AddComponent<UIButton>();
  button->onClick.Add([] { Trace().push_back(std::string("button:") + (UIButton::current ? "current" : "none")); });
  AddNote(go.get(), "last")->throwOnClick = true;
  AddNote(go.get(), "after-throw");

  EXPECT_TRUE(UICamera::Click(go.get()));
  // A click is three rounds over the components: press, release, then click. The listener has no
  // onPress set and the button records only clicks, so these two appear in the last round alone.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"first.press", "last.press", "after-throw.press", "first.release",
                                               "last.release", "after-throw.release", "first.OnClick", "listener:btn",
                                               "button:current", "last.OnClick", "after-throw.OnClick"}));
  ASSERT_EQ(errors.size(), 1u) << "the throwing handler is reported and the next one still runs";
  EXPECT_NE(errors[0].find("click failed"), std::string::npos);
  EXPECT_EQ(UIButton::current, nullptr);

  // The message form reaches the same handlers; unknown names and inactive objects get nothing.
  Trace().clear();
  EXPECT_TRUE(UICamera::Notify(go.get(), "OnClick"));
  // Five entries, as this sends the click round by itself, without press and release: first,
  // listener, button, last, after-throw.
  EXPECT_EQ(Trace().size(), 5u);
  Trace().clear();
  EXPECT_FALSE(UICamera::Notify(go.get(), "OnClack"));
  go->SetActive(false);
  EXPECT_FALSE(UICamera::Notify(go.get(), UIEvent::Click));
  EXPECT_FALSE(UICamera::Click(go.get()));
  EXPECT_TRUE(Trace().empty());
}

// Setting the listener's click handler twice (what AddClick does): only the second runs.
TEST_F(ControlsTest, ReplacingTheClickHandlerKeepsOnlyTheLast) {
  Handle<GameObject> go = Make("btn");
  int first = 0, second = 0;
  UIEventListener::Get(go.get())->onClick = [&](GameObject*) { ++first; };
  // Get returns the same listener, and onClick is a single slot, so assignment replaces the
  // handler where a callback list would add one.
  UIEventListener::Get(go.get())->onClick = [&](GameObject*) { ++second; };
  UICamera::Click(go.get());
  UICamera::Click(go.get());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);

  // A handler that replaces itself while running finishes its own call.
  int third = 0;
  UIEventListener* l = UIEventListener::Get(go.get());
  // Assigning to onClick from inside it replaces the function being run. The ++second after the
  // assignment works only if the dispatcher keeps the running handler alive until it returns.
  l->onClick = [&, l](GameObject*) {
    // third belongs to the test body, so this reference stays good after the outer closure is
    // gone.
    l->onClick = [&](GameObject*) { ++third; };
    ++second;
  };
  UICamera::Click(go.get());
  UICamera::Click(go.get());
  // Two from the earlier clicks plus one from the handler that replaced itself; the second click
  // here went to its replacement.
  EXPECT_EQ(second, 3);
  EXPECT_EQ(third, 1);
}

TEST_F(ControlsTest, DispatchUsesTheComponentListTakenBeforeIt) {
  Handle<GameObject> go = Make("obj");
  ClickNote* doomed = nullptr;
  // doomed is captured by reference because it is assigned further down. Its note has to be added
  // after the listener, so that it is destroyed before its turn comes.
  UIEventListener::Get(go.get())->onClick = [&](GameObject* g) {
    AddNote(g, "added-during");
    DestroyImmediate(doomed);
  };
  doomed = AddNote(go.get(), "doomed");
  UICamera::Notify(go.get(), UIEvent::Click);
  EXPECT_TRUE(Trace().empty()) << "the new component waits, the destroyed one is skipped";
  // The note added in the first round now answers. The listener adds another one in this round
  // too, which again has to wait, so there is one entry and not two.
  UICamera::Notify(go.get(), UIEvent::Click);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"added-during.OnClick"}));
}

TEST_F(ControlsTest, DisabledButtonBlocksTouchesButNotDirectCalls) {
  Handle<GameObject> go = Make("btn");
  auto* button = go->AddComponent<UIButton>();
  int listenerClicks = 0, buttonClicks = 0;
  UIEventListener::Get(go.get())->onClick = [&](GameObject*) { ++listenerClicks; };
  button->onClick.Add([&] { ++buttonClicks; });

  button->set_isEnabled(false);
  EXPECT_EQ(button->state(), UIButtonState::Disabled);
  EXPECT_FALSE(UICamera::CanReceive(go.get()));
  // The block applies to the whole object: the listener gets nothing either, although only the
  // button is disabled.
  EXPECT_FALSE(UICamera::Click(go.get()));
  EXPECT_EQ(listenerClicks, 0);
  // A direct notification (a script invoking the click) still reaches the listener, but the
  // disabled button itself does nothing.
  UICamera::Notify(go.get(), UIEvent::Click);
  EXPECT_EQ(listenerClicks, 1);
  EXPECT_EQ(buttonClicks, 0);

  button->set_isEnabled(true);
  // Press and Release are sent separately here so that the Pressed state can be seen between them;
  // Click would run through both at once.
  UICamera::Press(1, go.get());
  EXPECT_EQ(button->state(), UIButtonState::Pressed);
  // With no target given, the touch counts as released on the object it was pressed on, so the
  // button gets its click.
  UICamera::Release(1, {});
  EXPECT_EQ(button->state(), UIButtonState::Normal);
  EXPECT_EQ(buttonClicks, 1);
  button->set_enabled(false);  // a disabled behaviour counts as a disabled button
  // isEnabled also takes the behaviour's own enabled flag into account, so either switch is enough
  // to block touches.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(UICamera::Click(go.get()));
}

TEST_F(ControlsTest, ToggleChangesAndGroups) {
  Handle<GameObject> a = Make("a");
  Handle<GameObject> b = Make("b");
  Handle<GameObject> check = Make("check", a.get());
  auto* ta = a->AddComponent<UIToggle>();
  auto* tb = b->AddComponent<UIToggle>();
  auto* mark = check->AddComponent<UISprite>();
  ta->activeSprite = mark;
  std::vector<std::string> changes;
  // who is copied into the closure because the inner lambda outlives this call; changes is a local
  // of the test and can be held by reference.
  auto note = [&changes](const char* who) {
    return [&changes, who] { changes.push_back(std::string(who) + "=" + (UIToggle::current->value() ? "on" : "off")); };
  };
  ta->onChange.Add(note("a"));
  tb->onChange.Add(note("b"));

  // The template's initial state fires nothing.
  ta->type_info()->FindField("startsActive")->set(*ta, true);
  EXPECT_TRUE(ta->value());
  EXPECT_FLOAT_EQ(mark->alpha(), 1.0f);
  EXPECT_TRUE(changes.empty());

  UICamera::Click(a.get());
  EXPECT_FALSE(ta->value());
  EXPECT_FLOAT_EQ(mark->alpha(), 0.0f);
  tb->set_value(true);
  // Setting the value it already has fires nothing, so "b=on" is expected once.
  tb->set_value(true);
  EXPECT_EQ(changes, (std::vector<std::string>{"a=off", "b=on"}));

  // In a group, switching one on switches the other off; clicking the "on" one keeps it.
  changes.clear();
  // At this point a is off and b is on, so the group starts with one active member.
  ta->group = tb->group = 3;
  // The other member is switched off before the clicked one reports, hence "b=off" ahead of
  // "a=on".
  UICamera::Click(a.get());
  EXPECT_TRUE(ta->value());
  EXPECT_FALSE(tb->value());
  EXPECT_EQ(UIToggle::GetActiveToggle(3), ta);
  UICamera::Click(a.get());
  EXPECT_TRUE(ta->value());
  EXPECT_EQ(changes, (std::vector<std::string>{"b=off", "a=on"}));
  // Lifts the rule that a click can't switch off the active member, so the group may end up with
  // none.
  ta->optionCanBeNone = true;
  UICamera::Click(a.get());
  EXPECT_FALSE(ta->value());
  EXPECT_EQ(UIToggle::GetActiveToggle(3), nullptr);

  // A disabled toggle ignores clicks; a destroyed one leaves the group.
  ta->set_enabled(false);
  UICamera::Click(a.get());
  EXPECT_FALSE(ta->value());
  // Makes b the active member first, so that the null result after its destruction comes from b
  // leaving the group and not from the group being empty already.
  tb->set_value(true);
  DestroyImmediate(b.get());
  EXPECT_EQ(UIToggle::GetActiveToggle(3), nullptr);
  // Disabling blocks clicks, not code: set_value still works on a disabled toggle.
  ta->set_value(true);
  EXPECT_TRUE(ta->value());
}

TEST_F(ControlsTest, InputValueLimitLabelAndSubmit) {
  Handle<GameObject> go = Make("input");
  Handle<GameObject> text = Make("text", go.get());
  auto* input = go->AddComponent<UIInput>();
  auto* label = text->AddComponent<UILabel>();
  input->label = label;
  input->defaultText = "请输入名字";
  // Counted in code points, not bytes: the text below is 8 bytes in UTF-8 but exactly 4 code
  // points, so it just fits.
  input->characterLimit = 4;
  std::vector<std::string> changes;
  int submits = 0;
  input->onChange.Add([&] { changes.push_back(UIInput::current->value()); });
  input->onSubmit.Add([&] {
    ++submits;
    EXPECT_EQ(UIInput::current, input);
  });

  input->set_value("勇者ab");
  input->set_value("勇者ab");
  input->Insert("cd");  // over the limit: unchanged, no change callback
  // Cut to the limit this equals the current value, so it fires no change callback.
  input->set_value("勇者abcdef");
  EXPECT_EQ(input->value(), "勇者ab") << "limited to 4 code points";
  EXPECT_EQ(label->text, "勇者ab");
  // The hint is shown by the label alone; value() stays empty, as the "" in the list of changes
  // confirms.
  input->set_value("");
  EXPECT_EQ(label->text, "请输入名字");
  UICamera::Click(go.get());  // selects it
  EXPECT_TRUE(input->isSelected());
  EXPECT_EQ(label->text, "") << "the hint goes away while typing";
  input->Insert("x");
  // Six edits were made but three are listed: the repeated text, the insert over the limit and the
  // text cut back to the same value left the input unchanged.
  EXPECT_EQ(changes, (std::vector<std::string>{"勇者ab", "", "x"}));
  UICamera::Notify(go.get(), UIEvent::Submit);
  input->Submit();
  EXPECT_EQ(submits, 2);
  Handle<GameObject> other = Make("other");
  // Selection follows the last clicked object, so a click elsewhere takes it away.
  UICamera::Click(other.get());
  EXPECT_FALSE(input->isSelected());
}

TEST_F(ControlsTest, TouchesPressDragDropAndClick) {
  Handle<GameObject> item = Make("item");
  Handle<GameObject> slot = Make("slot");
  std::vector<std::string> seen;
  UIEventListener* l = UIEventListener::Get(item.get());
  l->onPress = [&](GameObject*, bool down) {
    seen.push_back(std::string(down ? "press" : "release") + "#" + std::to_string(UICamera::currentTouchID()));
  };
  l->onClick = [&](GameObject*) { seen.push_back("click"); };
  l->onDragStart = [&](GameObject*) { seen.push_back("dragstart"); };
  l->onDrag = [&](GameObject*, Vector2 d) { seen.push_back("drag " + std::to_string(static_cast<int>(d.x))); };
  l->onDragEnd = [&](GameObject*) { seen.push_back("dragend"); };
  UIEventListener::Get(slot.get())->onDrop = [&](GameObject*, GameObject* dragged) {
    seen.push_back("drop " + dragged->name());
  };

  // Small movement stays a click.
  UICamera::Press(4, item.get(), {100, 100}, {1, 2, 3});
  // The touch moves 5 and then 8 units from where it was pressed. Both are within the drag
  // threshold, so no drag event appears and the release still clicks.
  UICamera::Move(4, {105, 100});
  UICamera::Release(4, {108, 100});
  EXPECT_EQ(seen, (std::vector<std::string>{"press#4", "release#4", "click"}));
  EXPECT_EQ(UICamera::lastTouchPosition(), Vector2(108, 100));
  // Neither Move nor Release passed a world position, so the one given at the press remains.
  EXPECT_EQ(UICamera::lastWorldPosition(), Vector3(1, 2, 3));

  // Past the threshold it is a drag: no click, a drop where it ends.
  seen.clear();
  UICamera::Press(5, item.get(), {0, 0});
  // This single move passes the threshold, so the drag starts and its first delta is the full 30.
  // The next move reports the 20 since then, not the total of 50.
  UICamera::Move(5, {30, 0});
  UICamera::Move(5, {50, 0});
  // The last argument is the object under the finger. It gets the drop with the dragged item as
  // argument, while the release and the drag end go to the item that was pressed.
  UICamera::Release(5, {50, 0}, slot.get());
  EXPECT_EQ(seen, (std::vector<std::string>{"press#5", "dragstart", "drag 30", "drag 20", "release#5", "dragend",
                                            "drop item"}));
  // The record of the touch can still be read after the release; active tells that it has ended.
  ASSERT_NE(UICamera::currentTouch(), nullptr);
  EXPECT_EQ(UICamera::currentTouch()->totalDelta, Vector2(50, 0));
  EXPECT_FALSE(UICamera::currentTouch()->active);

  // Released on another object without a drag: no click. Unknown touches do nothing.
  seen.clear();
  UICamera::Press(6, item.get(), {0, 0});
  UICamera::Release(6, {0, 0}, slot.get());
  // The release is reported to the pressed object even though it happened over another one; only
  // the click is withheld.
  EXPECT_EQ(seen, (std::vector<std::string>{"press#6", "release#6"}));
  EXPECT_FALSE(UICamera::Move(6, {1, 1}));
  EXPECT_FALSE(UICamera::Release(99, {0, 0}));
}

TEST_F(ControlsTest, PlaySoundFollowsItsTrigger) {
  Handle<GameObject> clipObj = Make("clip");  // any engine object stands for a clip
  Handle<GameObject> go = Make("btn");
  auto* sound = go->AddComponent<UIPlaySound>();
  sound->audioClip = clipObj.get();
  sound->volume = 0.5f;
  struct Case {
    UISoundTrigger trigger;
    int clicksPlay;  // sounds from one click (press + release + click)
  };
  // One Click contains a press, a release and a click, so each of those three triggers matches
  // once. The other two have no matching event in it.
  for (const Case& c :
       {Case{UISoundTrigger::OnClick, 1}, Case{UISoundTrigger::OnPress, 1}, Case{UISoundTrigger::OnRelease, 1},
        Case{UISoundTrigger::Custom, 0}, Case{UISoundTrigger::OnMouseOver, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.trigger));
    sound->trigger = c.trigger;
    sounds.clear();
    UICamera::Click(go.get());
    EXPECT_EQ(static_cast<int>(sounds.size()), c.clicksPlay);
  }
  sound->trigger = UISoundTrigger::OnClick;
  sounds.clear();
  UICamera::Click(go.get());
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].clip, clipObj.get());
  EXPECT_FLOAT_EQ(sounds[0].volume, 0.5f);

  // Silent when the global volume is off, when disabled, or without a clip.
  sounds.clear();
  // A global setting, put back right after the click so that the following cases are silent for
  // their own reasons and not because of the volume.
  UITools::soundVolume = 0;
  UICamera::Click(go.get());
  UITools::soundVolume = 1;
  sound->set_enabled(false);
  UICamera::Click(go.get());
  sound->set_enabled(true);
  // The component still refers to this clip, so this covers a clip that is destroyed while in use.
  DestroyImmediate(clipObj.get());
  UICamera::Click(go.get());
  EXPECT_TRUE(sounds.empty());
  // Three from the table and one from the volume check; the silent clicks are not counted.
  EXPECT_EQ(sound->playCount, 4);

  // Enable / disable triggers.
  Handle<GameObject> clip2 = Make("clip2");
  sound->audioClip = clip2.get();
  sound->trigger = UISoundTrigger::OnEnable;
  // Disabling first makes the next call a real change of state. With this trigger the disable
  // itself is silent, so one sound is expected in all.
  sound->set_enabled(false);
  sound->set_enabled(true);
  EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(ControlsTest, AddChildResetsTheLocalTransformAndLayer) {
  Handle<GameObject> parent = Make("parent");
  parent->set_layer(5);
  parent->transform()->set_localPosition({10, 0, 0});
  Handle<GameObject> child = Make("child");
  child->transform()->set_localPosition({3, 4, 5});
  child->transform()->set_localScale({2, 2, 2});
  UITools::AddChild(parent.get(), child.get());
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  EXPECT_EQ(child->transform()->localPosition(), Vector3::zero());
  EXPECT_EQ(child->transform()->localScale(), Vector3::one());
  // The local position was reset to zero, so the world position is the parent's (10, 0, 0) and the
  // old (3, 4, 5) is gone.
  EXPECT_EQ(child->transform()->position(), Vector3(10, 0, 0));
  EXPECT_EQ(child->layer(), 5);
  // A null parent leaves the child where it is; it doesn't detach it.
  UITools::AddChild(nullptr, child.get());
  EXPECT_EQ(child->transform()->parent(), parent->transform());
}

TEST_F(ControlsTest, CallbackListRemoveOneShotAndChangesWhileRunning) {
  UICallbackList list;
  std::vector<int> ran;
  int second = 0;
  list.Add([&] { ran.push_back(1); });
  // Add returns an id that Remove takes later.
  second = list.Add([&] { ran.push_back(2); });
  // The second argument marks a one-shot: it runs in the first Execute and is then dropped from
  // the list.
  list.Add([&] { ran.push_back(3); }, true);
  list.Add([&] {
    ran.push_back(4);
    // Adds one more callback on each run. The first run's addition waits for the second Execute,
    // and that run's addition waits in turn, so 5 appears once in the second result.
    list.Add([&] { ran.push_back(5); });
  });
  // A null callback is refused with id 0, and nothing is stored for it.
  EXPECT_EQ(list.Add(nullptr), 0);
  list.Execute();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4})) << "added during the run waits";
  ran.clear();
  EXPECT_TRUE(list.Remove(second));
  EXPECT_FALSE(list.Remove(second));
  list.Execute();
  EXPECT_EQ(ran, (std::vector<int>{1, 4, 5})) << "the one-shot ran once";

  // A callback that removes a later one stops it in this run.
  UICallbackList l2;
  std::vector<int> r2;
  int victim = 0;
  // victim is captured by reference because its id is known only after the next Add; a copy would
  // hold 0.
  l2.Add([&] { l2.Remove(victim); });
  victim = l2.Add([&] { r2.push_back(9); });
  l2.Execute();
  EXPECT_TRUE(r2.empty());
  // Set replaces the whole list, including the callback that did the removing, which leaves a size
  // of 1.
  l2.Set([&] { r2.push_back(7); });
  l2.Execute();
  EXPECT_EQ(r2, (std::vector<int>{7}));
  EXPECT_EQ(l2.size(), 1u);
}

}  // namespace
}  // namespace lt::test
