// Tweens, the spring panel and scroll views, stepped by the World with a fixed delta.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_fixture.h"

namespace lt::test {
namespace {

// Moves UI objects through time by stepping the fixture's World in 0.02 s frames and compares
// alpha, scale, position and clip offset with values worked out by hand. Durations are small
// multiples of that frame, so an expected value is a simple fraction of the way between `from` and
// `to`. Finish callbacks are counted along with the values, because a finished tween has to
// disable itself and stay quiet. The scroll tests build a clipped panel over three items and drive
// it with UICamera presses, moves and releases. Vectors are compared axis by axis with a
// tolerance, since frame deltas add up in floats.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A tween added between frames starts in the next Step and advances by that frame's delta.
TEST_F(UITest, OnceTweenReachesItsEndAndFinishesOnce) {
  Handle<GameObject> go = Make("logo");
  auto* sprite = go->AddComponent<UISprite>();
  auto* tween = go->AddComponent<TweenAlpha>();
  tween->from = 1;
  tween->to = 0;
  tween->duration = 0.1f;
  int finished = 0;
  // UITweener::current holds the sender while the callback runs and is null again afterwards, so
  // the callback copies it for the later check.
  UITweener* sender = nullptr;
  tween->onFinished.Add([&] {
    ++finished;
    sender = UITweener::current;
  });
  Step();
  // One frame is 0.02 / 0.1 = 0.2 of the duration, so alpha has gone from 1 to 0.8.
  EXPECT_NEAR(sprite->alpha(), 0.8f, 1e-5f);
  Step(3);
  EXPECT_NEAR(sprite->alpha(), 0.2f, 1e-5f);
  EXPECT_EQ(finished, 0);
  Step();  // 5 x 0.02 = the duration
  EXPECT_EQ(sprite->alpha(), 0.0f) << "the end value exactly";
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(sender, tween);
  EXPECT_FALSE(tween->enabled());
  // Twenty idle frames would reveal a tween that kept running or reported its end again.
  Step(20);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(UITweener::current, nullptr);
}

TEST_F(UITest, TweenStylesAndReverse) {
  struct Case {
    UITweenStyle style;
    int frames;
    // Progress expected after 1.4 durations: Once stops at 1, Loop wraps to 1.4 - 1 = 0.4, and
    // PingPong turns round at 1 and comes back to 1 - 0.4 = 0.6, now with direction -1.
    float factor;
    bool finished;
    int direction;
  };
  // duration 0.1 s, 0.02 s frames: 7 frames = 1.4 durations.
  for (const Case& c : {Case{UITweenStyle::Once, 7, 1.0f, true, 1}, Case{UITweenStyle::Loop, 7, 0.4f, false, 1},
                        Case{UITweenStyle::PingPong, 7, 0.6f, false, -1}}) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Handle<GameObject> go = Make("t");
    auto* tween = go->AddComponent<TweenPosition>();
    tween->from = {0, 0, 0};
    tween->to = {100, 0, 0};
    tween->duration = 0.1f;
    tween->style = c.style;
    int finished = 0;
    tween->onFinished.Add([&] { ++finished; });
    Step(c.frames);
    EXPECT_NEAR(tween->tweenFactor(), c.factor, 1e-4f);
    EXPECT_NEAR(go->transform()->localPosition().x, 100 * c.factor, 1e-2f);
    EXPECT_EQ(finished, c.finished ? 1 : 0);
    EXPECT_EQ(tween->direction(), c.direction);
    // The callback holds a reference to this iteration's `finished`, so the object has to go
    // before that variable does; Loop and PingPong tweens are still running here.
    DestroyImmediate(go.get());
  }

  // Played in reverse from the end it runs back to `from` and finishes again.
  Handle<GameObject> go = Make("r");
  auto* tween = go->AddComponent<TweenScale>();
  tween->from = {1, 1, 1};
  tween->to = {2, 2, 2};
  tween->duration = 0.04f;
  std::vector<int> ends;
  // The direction at the moment of finishing tells which end was reached: 1 for `to`, -1 for
  // `from`.
  tween->onFinished.Add([&] { ends.push_back(tween->direction()); });
  Step(2);
  ExpectNear(go->transform()->localScale(), {2, 2, 2});
  tween->PlayReverse();
  // One frame is half of the 0.04 s duration, so the scale is midway between 2 and 1.
  Step(1);
  ExpectNear(go->transform()->localScale(), {1.5f, 1.5f, 1.5f});
  // One more frame reaches `from`; the other four show that the end is not reported twice.
  Step(5);
  ExpectNear(go->transform()->localScale(), {1, 1, 1});
  EXPECT_EQ(ends, (std::vector<int>{1, -1}));
}

TEST_F(UITest, TweenDelayTimeScaleAndEasing) {
  Handle<GameObject> go = Make("d");
  auto* tween = go->AddComponent<TweenAlpha>();  // no widget: the tween keeps the value itself
  tween->from = 0;
  tween->to = 1;
  tween->duration = 0.1f;
  tween->delay = 0.05f;
  // A value that is neither `from` nor `to`, so a write during the delay would show up.
  tween->set_value(0.75f);
  Step(2);
  EXPECT_EQ(tween->value(), 0.75f) << "untouched while waiting";
  Step();  // 0.06 s: 0.01 s past the delay
  // The part of the frame beyond the delay counts: 0.01 / 0.1 = 0.1.
  EXPECT_NEAR(tween->value(), 0.1f, 1e-4f);

  // Game-time tweens stop with the time scale; unscaled ones do not.
  tween->ignoreTimeScale = false;
  Time::SetTimeScale(0);
  Step(3);
  EXPECT_NEAR(tween->value(), 0.1f, 1e-4f);
  tween->ignoreTimeScale = true;
  Step();
  // The tween resumes from 0.1 and adds one real frame, 0.02 / 0.1 = 0.2.
  EXPECT_NEAR(tween->value(), 0.3f, 1e-4f);
  // The time scale is global, so it is put back before the delay is measured again and before
  // other tests run.
  Time::SetTimeScale(1);

  // ResetToBeginning goes back to `from` and re-arms the delay.
  tween->ResetToBeginning();
  EXPECT_EQ(tween->value(), 0.0f);
  // 0.04 s is still short of the 0.05 s delay, so the delay counts from zero after the reset.
  Step(2);
  EXPECT_EQ(tween->value(), 0.0f) << "waiting again";

  // Whatever its curve, a method has to hit both ends exactly, and an input past 1 is held at 1.
  for (UITweenMethod m :
       {UITweenMethod::Linear, UITweenMethod::EaseIn, UITweenMethod::EaseOut, UITweenMethod::EaseInOut}) {
    SCOPED_TRACE(static_cast<int>(m));
    EXPECT_EQ(UITweener::Ease(m, 0), 0.0f);
    EXPECT_EQ(UITweener::Ease(m, 1), 1.0f);
    EXPECT_EQ(UITweener::Ease(m, 2), 1.0f);
  }
  // EaseIn lags behind the straight line early on, EaseOut runs ahead of it, and EaseInOut crosses
  // it at the middle.
  EXPECT_LT(UITweener::Ease(UITweenMethod::EaseIn, 0.3f), 0.3f);
  EXPECT_GT(UITweener::Ease(UITweenMethod::EaseOut, 0.3f), 0.3f);
  EXPECT_NEAR(UITweener::Ease(UITweenMethod::EaseInOut, 0.5f), 0.5f, 1e-6f);
}

// The bouncing-scale pattern: a one-shot finish callback that re-arms and replays the tween.
TEST_F(UITest, FinishCallbackCanReplayTheTween) {
  Handle<GameObject> go = Make("bounce");
  TweenScale* tween = TweenScale::Begin(go.get(), 0.04f, {2, 2, 2});
  ASSERT_NE(tween, nullptr);
  EXPECT_EQ(TweenScale::Begin(go.get(), 0.04f, {2, 2, 2}), tween) << "Begin reuses the tween";
  int runs = 0;
  // Declared before it is assigned so that the lambda can refer to itself; it is captured by
  // reference and must outlive the steps below.
  std::function<void()> again;
  again = [&] {
    ++runs;
    if (runs < 3) {
      std::swap(tween->from, tween->to);
      // A one-shot callback is used up by the call, so it has to be added again for the next run
      // to report its end.
      tween->onFinished.Add(again, true);
      tween->ResetToBeginning();
      tween->PlayForward();
    }
  };
  tween->onFinished.Add(again, true);
  Step(20);
  EXPECT_EQ(runs, 3);
  // The ends are swapped twice, so the third run heads for (2, 2, 2) again.
  ExpectNear(go->transform()->localScale(), {2, 2, 2});
  EXPECT_TRUE(tween->onFinished.empty());
  EXPECT_FALSE(tween->enabled());

  // Begin with no duration lands at once, without waiting for a frame.
  Handle<GameObject> now = Make("now");
  TweenPosition::Begin(now.get(), 0, {5, 6, 7});
  ExpectNear(now->transform()->localPosition(), {5, 6, 7});
  EXPECT_FALSE(now->GetComponent<TweenPosition>()->enabled());
  EXPECT_EQ(TweenAlpha::Begin(nullptr, 1, 0), nullptr);
}

TEST_F(UITest, TweenColorAndAlphaOnPanels) {
  Handle<GameObject> go = Make("panel");
  auto* panel = go->AddComponent<UIPanel>();
  TweenAlpha::Begin(go.get(), 0.02f, 0.25f);
  Step();
  EXPECT_FLOAT_EQ(panel->alpha(), 0.25f);

  Handle<GameObject> w = Make("w");
  auto* label = w->AddComponent<UILabel>();
  TweenColor::Begin(w.get(), 0.04f, Color(0, 0, 0, 1));
  Step();
  // Halfway through the two-frame tween, red has dropped from the label's initial 1 to 0.5.
  EXPECT_NEAR(label->color().r, 0.5f, 1e-5f);
  Step();
  EXPECT_EQ(label->color(), Color(0, 0, 0, 1));
}

TEST_F(UITest, SpringPanelSettlesAndKeepsTheClipStill) {
  Handle<GameObject> go = Make("scroll");
  auto* panel = go->AddComponent<UIPanel>();
  panel->clipping = UIClipping::SoftClip;
  int finished = 0;
  SpringPanel* spring = SpringPanel::Begin(go.get(), {-432, 0, 0}, 8);
  spring->onFinished.Add([&] { ++finished; });
  Step();
  float x = go->transform()->localPosition().x;
  EXPECT_LT(x, 0);
  EXPECT_GT(x, -432);
  EXPECT_FLOAT_EQ(panel->clipOffset.x, -x) << "the clip moves against the content";
  Step(200);
  // Exact equality: the spring lands on its target when it finishes instead of stopping somewhere
  // near it.
  EXPECT_EQ(go->transform()->localPosition(), Vector3(-432, 0, 0));
  EXPECT_NEAR(panel->clipOffset.x, 432, 1e-3f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(spring->enabled());
}

class ScrollTest : public UITest {
 protected:
  // A horizontal view 200 wide over three 100-wide items at x = 0, 100, 200 (content from
  // -50 to 250).
  void SetUp() override {
    UITest::SetUp();
    view = Make("view");
    panel = view->AddComponent<UIPanel>();
    panel->clipping = UIClipping::SoftClip;
    // Centre x 50 and width 200 make the visible window run from -50 to 150, flush with the left
    // end of the content.
    panel->baseClipRegion = {50, 0, 200, 100};
    scroll = view->AddComponent<UIScrollView>();
    for (int i = 0; i < 3; ++i) {
      Handle<GameObject> item = Make("item" + std::to_string(i), view.get());
      item->transform()->set_localPosition({100.0f * static_cast<float>(i), 0, 0});
      item->AddComponent<UISprite>()->SetDimensions(100, 100);
      item->AddComponent<UIDragScrollView>();
      items.push_back(item);
    }
  }
  Handle<GameObject> view;
  UIPanel* panel = nullptr;
  UIScrollView* scroll = nullptr;
  std::vector<Handle<GameObject>> items;
};

TEST_F(ScrollTest, DragAmountShowsEachEnd) {
  // The bounds are packed as left, bottom, right, top.
  Vector4 b = scroll->bounds();
  EXPECT_NEAR(b.x, -50, 1e-3f);
  EXPECT_NEAR(b.y, -50, 1e-3f);
  EXPECT_NEAR(b.z, 250, 1e-3f);
  EXPECT_NEAR(b.w, 50, 1e-3f);
  // The content is 300 wide and the window 200, which leaves 100 of travel: amount 1 gives offset
  // 100 and 0.5 gives 50.
  scroll->SetDragAmount(1, 0);
  EXPECT_NEAR(panel->clipOffset.x, 100, 1e-3f);  // view now 50..250
  EXPECT_NEAR(view->transform()->localPosition().x, -100, 1e-3f);
  scroll->SetDragAmount(0.5f, 0);
  EXPECT_NEAR(panel->clipOffset.x, 50, 1e-3f);
  scroll->ResetPosition();
  EXPECT_NEAR(panel->clipOffset.x, 0, 1e-3f);
  EXPECT_NEAR(view->transform()->localPosition().x, 0, 1e-3f);
  EXPECT_EQ(panel->clipOffset.y, 0) << "the vertical axis is not allowed";
}

TEST_F(ScrollTest, DraggingAnItemMovesTheContentAndSpringsBack) {
  GameObject* item = items[1].get();
  UICamera::Press(1, item, {0, 0});
  UICamera::Move(1, {-40, 7});
  EXPECT_TRUE(scroll->isDragging());
  EXPECT_FLOAT_EQ(view->transform()->localPosition().x, -40);
  // The 7 units of vertical drag are dropped, as this view moves horizontally.
  EXPECT_FLOAT_EQ(view->transform()->localPosition().y, 0);
  EXPECT_FLOAT_EQ(panel->clipOffset.x, 40);
  UICamera::Release(1, {-40, 7});
  // At offset 40 the window covers -10 to 190, within the content's -50 to 250, so there is
  // nothing to restrict.
  EXPECT_FALSE(scroll->RestrictWithinBounds(true)) << "still inside the content";

  // Past the left edge: the release springs back inside.
  UICamera::Press(2, item, {0, 0});
  // The drag adds to the earlier -40, leaving the content at 40 and the clip offset at -40.
  UICamera::Move(2, {80, 0});  // content +80: view starts at -90, outside
  UICamera::Release(2, {80, 0});
  Step(300);
  EXPECT_NEAR(panel->clipOffset.x, 0, 1e-2f);
  EXPECT_NEAR(view->transform()->localPosition().x, 0, 1e-2f);

  // Page control: presses go to the hook, drags still move the content.
  std::vector<bool> presses;
  for (auto& it : items) it->GetComponent<UIDragScrollView>()->onPagePress = [&](bool p) { presses.push_back(p); };
  UICamera::Press(3, item, {0, 0});
  UICamera::Move(3, {80, 0});
  UICamera::Release(3, {80, 0});
  // Enough frames for a spring to pull the content visibly back, had one been started.
  Step(50);
  EXPECT_EQ(presses, (std::vector<bool>{true, false}));
  EXPECT_NEAR(view->transform()->localPosition().x, 80, 1e-2f);
  EXPECT_EQ(view->GetComponent<SpringPanel>()->enabled(), false) << "no spring back under page control";
}

}  // namespace
}  // namespace lt::test
