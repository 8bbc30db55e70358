// engine/ui for scripts: the widgets' values, the atlases and fonts that widgets draw with, the
// per-object event listener with Lua functions as handlers, and the input entry that scripts
// (and script tests) use to click and press objects.
#include "bind/callback.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/tweens.h"
#include "engine/ui/ui_events.h"
#include "engine/ui/widgets.h"
#include "bind/engine_bind.h"

namespace lt::bind {

// Registers the engine's UI classes in one Lua state, so that scripts can read and drive widgets,
// panels, tweens and scroll views. Each chain names the C++ class and its base, then adds
// accessors and methods; a base declared here comes before the classes derived from it, which need
// not repeat its members. Lua functions arrive as std::function objects: the AddOn methods hand
// them to an event's Add, while assigning a UIEventListener property replaces its handler, and
// reading that property gives only true or false. UICamera comes last, as a set of static calls
// that feed clicks and touches in.
void BindUi(lua_State* L) {
  // Comes first so that the engine type declarations exist before a Class below draws on one;
  // UIFont, for instance, chains no members here and takes its fields from its declaration.
  RegisterUITypes();
  // These five properties pair a getter with a setter, so an assignment in Lua runs the widget's
  // set_ function instead of writing the member directly. Labels, sprites and textures get them
  // through their base.
  Class<UIWidget, Behaviour>(L, "UIWidget")
      .Property("depth", &UIWidget::depth, &UIWidget::set_depth)
      .Property("alpha", &UIWidget::alpha, &UIWidget::set_alpha)
      .Property("color", &UIWidget::color, &UIWidget::set_color)
      .Property("width", &UIWidget::width, &UIWidget::set_width)
      .Property("height", &UIWidget::height, &UIWidget::set_height);
  Class<UILabel, UIWidget>(L, "UILabel").Property("printedText", &UILabel::printedText);
  // A property given only a getter can be read but not assigned: scripts may change fillAmount,
  // while isValid just reports.
  Class<UISprite, UIWidget>(L, "UISprite")
      .Property("fillAmount", &UISprite::fillAmount, &UISprite::set_fillAmount)
      .Property("isValid", &UISprite::isValid)
      .Method("MakePixelPerfect", &UISprite::MakePixelPerfect);
  // mainTexture is a plain data member, so lambdas stand in for accessors. The getter returns a
  // copy of the handle, and the setter takes a handle to Object, which means this binding does not
  // itself narrow the value to a texture class.
  Class<UITexture, UIWidget>(L, "UITexture")
      .Property(
          "mainTexture", [](const UITexture& t) { return t.mainTexture; },
          [](UITexture& t, Handle<Object> o) { t.mainTexture = std::move(o); });
  // UIPanel derives from Behaviour and not from UIWidget, so depth and alpha have to be bound
  // again here. nextUnusedDepth is static: a script calls it on the class, with no panel at hand.
  Class<UIPanel, Behaviour>(L, "UIPanel")
      .Property("depth", &UIPanel::depth, &UIPanel::set_depth)
      .Property("alpha", &UIPanel::alpha, &UIPanel::set_alpha)
      .Static("nextUnusedDepth", &UIPanel::nextUnusedDepth);
  Class<UIRoot, Behaviour>(L, "UIRoot").Property("activeHeight", &UIRoot::activeHeight);
  // onChange is an event object and not a method, so a lambda forwards the function to its Add and
  // passes Add's result back to the script.
  Class<UIProgressBar, Behaviour>(L, "UIProgressBar")
      .Property("value", &UIProgressBar::value, &UIProgressBar::set_value)
      .Property("numberOfSteps", &UIProgressBar::numberOfSteps, &UIProgressBar::set_numberOfSteps)
      .Method("AddOnChange", [](UIProgressBar& p, std::function<void()> f) { return p.onChange.Add(std::move(f)); });
  // Adds no members, but gives sliders a class identity of their own. PushObject walks from an
  // object's own type towards its bases and takes the first class registered in this state, so
  // without this line a slider would reach Lua as a UIProgressBar.
  Class<UISlider, UIProgressBar>(L, "UISlider");
  // This onClick belongs to the button and is separate from the one on UIEventListener; adding a
  // function here leaves a listener's handler alone.
  Class<UIButton, Behaviour>(L, "UIButton")
      .Property("isEnabled", &UIButton::isEnabled, &UIButton::set_isEnabled)
      .Method("AddOnClick", [](UIButton& b, std::function<void()> f) { return b.onClick.Add(std::move(f)); });
  Class<UIToggle, Behaviour>(L, "UIToggle")
      .Property("value", &UIToggle::value, &UIToggle::set_value)
      .Method("AddOnChange", [](UIToggle& t, std::function<void()> f) { return t.onChange.Add(std::move(f)); });
  // The getter lambda returns by value, so the binding works on its own copy of the text even if
  // value() gives a reference. Change and submit are separate events, each with its own Add
  // method.
  Class<UIInput, Behaviour>(L, "UIInput")
      .Property(
          "value", [](const UIInput& i) { return i.value(); }, [](UIInput& i, const std::string& v) { i.set_value(v); })
      .Method("AddOnChange", [](UIInput& i, std::function<void()> f) { return i.onChange.Add(std::move(f)); })
      .Method("AddOnSubmit", [](UIInput& i, std::function<void()> f) { return i.onSubmit.Add(std::move(f)); });
  // Field binds the counter through a pointer to the data member, so no accessor runs when a
  // script reads it.
  Class<UIPlaySound, Behaviour>(L, "UIPlaySound")
      .Field("playCount", &UIPlaySound::playCount)
      .Method("Play", &UIPlaySound::Play);
  // Handlers are Lua functions; assigning replaces the one before (nil removes it).
  Class<UIEventListener, Component>(L, "UIEventListener")
      .Static("Get", &UIEventListener::Get)
      .Property(
          "onClick", [](const UIEventListener& l) { return bool(l.onClick); },
          [](UIEventListener& l, std::function<void(GameObject*)> f) { l.onClick = std::move(f); })
      .Property(
          "onDoubleClick", [](const UIEventListener& l) { return bool(l.onDoubleClick); },
          [](UIEventListener& l, std::function<void(GameObject*)> f) { l.onDoubleClick = std::move(f); })
      .Property(
          "onPress", [](const UIEventListener& l) { return bool(l.onPress); },
          [](UIEventListener& l, std::function<void(GameObject*, bool)> f) { l.onPress = std::move(f); })
      .Property(
          "onDrag", [](const UIEventListener& l) { return bool(l.onDrag); },
          [](UIEventListener& l, std::function<void(GameObject*, Vector2)> f) { l.onDrag = std::move(f); });
  // Tweens, the panel spring and scroll views: their declared fields, and what drives them.
  Class<UITweener, Behaviour>(L, "UITweener")
      .Property("tweenFactor", &UITweener::tweenFactor, &UITweener::set_tweenFactor)
      .Property("direction", &UITweener::direction)
      .Method("Play", &UITweener::Play)
      .Method("PlayForward", &UITweener::PlayForward)
      .Method("PlayReverse", &UITweener::PlayReverse)
      .Method("ResetToBeginning", &UITweener::ResetToBeginning)
      .Method("Sample", &UITweener::Sample)
      .Method("AddOnFinished", [](UITweener& t, std::function<void()> f) { return t.onFinished.Add(std::move(f)); });
  // Each of the four tween classes from here on binds only its own value; playing, sampling and
  // the finish event come from UITweener.
  Class<TweenAlpha, UITweener>(L, "TweenAlpha").Property("value", &TweenAlpha::value, &TweenAlpha::set_value);
  Class<TweenPosition, UITweener>(L, "TweenPosition")
      .Property("value", &TweenPosition::value, &TweenPosition::set_value);
  Class<TweenScale, UITweener>(L, "TweenScale").Property("value", &TweenScale::value, &TweenScale::set_value);
  Class<TweenColor, UITweener>(L, "TweenColor").Property("value", &TweenColor::value, &TweenColor::set_value);
  // Needs registering even without chained members, because PushClassMetatable throws for a class
  // that has no metatable in this state.
  Class<SpringPanel, Behaviour>(L, "SpringPanel");
  Class<UIScrollView, Behaviour>(L, "UIScrollView")
      .Property("panel", &UIScrollView::panel)
      .Property("isDragging", &UIScrollView::isDragging)
      .Method("SetDragAmount", &UIScrollView::SetDragAmount)
      .Method("ResetPosition", &UIScrollView::ResetPosition)
      .Method("MoveRelative", &UIScrollView::MoveRelative)
      .Method("RestrictWithinBounds", &UIScrollView::RestrictWithinBounds);
  // Calls target() on each read, so a script sees the scroll view the component gives at that
  // moment. There is no setter.
  Class<UIDragScrollView, Component>(L, "UIDragScrollView").Property("scrollView", [](const UIDragScrollView& d) {
    return d.target();
  });
  Class<UIFont, Component>(L, "UIFont");  // its fields come from its type declaration
  Class<UIAtlas, Component>(L, "UIAtlas").Method("GetListOfSprites", &UIAtlas::GetListOfSprites);
  // Has no base class and binds only static members, so scripts use the class itself and need no
  // camera object. The touch calls take x and y as separate numbers and build the vector here:
  // Press(1, go, 10, 20) becomes UICamera::Press(1, go, Vector2(10, 20)). The id is what ties a
  // later Move or Release to its press.
  Class<UICamera>(L, "UICamera")
      .Static("Notify", [](GameObject* go, const std::string& message) { return UICamera::Notify(go, message); })
      .Static("Click", [](GameObject* go) { return UICamera::Click(go); })
      // Simulated touches for scripts: a finger pressed on an object, moved and released at
      // screen positions (the toolkit's touch rule and event order).
      .Static("Press", [](int id, GameObject* go, float x, float y) { return UICamera::Press(id, go, Vector2(x, y)); })
      .Static("Move", [](int id, float x, float y) { return UICamera::Move(id, Vector2(x, y)); })
      .Static("Release", [](int id, float x, float y) { return UICamera::Release(id, Vector2(x, y)); })
      .StaticProperty("currentTouchID", &UICamera::currentTouchID)
      .StaticProperty("lastTouchPosition", &UICamera::lastTouchPosition);
}

}  // namespace lt::bind
