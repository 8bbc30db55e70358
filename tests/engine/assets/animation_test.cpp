// Animation controllers and the Animator: decoding, bad documents, and playback stepped with
// fixed frame deltas through the World.
#include <gtest/gtest.h>

#include "engine/assets/animation.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

const char* kController = R"({
  "clips": [
    {"name": "idle", "length": 2.0, "loop": true},
    {"name": "attack1", "length": 1.5},
    {"name": "attack1", "length": 9.0, "loop": true},
    {"name": "run", "length": 0.8, "loop": true}
  ],
  "states": [
    {"name": "idle", "clip": "idle"},
    {"name": "attack1", "clip": "attack1", "speed": 2.0},
    {"name": "run", "clip": "run", "speed": 0.5},
    {"name": "empty"}
  ],
  "defaultState": "idle"
})";

class AnimatorTest : public SceneTest {
 protected:
  // The base fixture is set up first, then the asset types are registered before Decode makes an
  // asset.
  void SetUp() override {
    SceneTest::SetUp();
    RegisterAssetTypes();
    controller = AnimatorController::Decode(kController, "hero_controller");
  }
  // The caller supplies the handle so that the game object stays held while the test uses the raw
  // Animator pointer. Setting the controller already enters the default state, before any frame is
  // stepped.
  Animator* MakeAnimator(Handle<GameObject>& holder) {
    holder = Make("hero");
    Animator* a = holder->AddComponent<Animator>();
    a->set_runtimeAnimatorController(controller);
    return a;
  }
  Handle<AnimatorController> controller;
};

TEST_F(AnimatorTest, ControllerDecodes) {
  EXPECT_EQ(controller->name(), "hero_controller");
  ASSERT_EQ(controller->clips().size(), 4u);
  ASSERT_EQ(controller->states().size(), 4u);
  EXPECT_EQ(controller->states()[controller->defaultState()].name, "idle");
  EXPECT_EQ(controller->FindClip("attack1")->length, 1.5f) << "the first clip of a name";
  EXPECT_FALSE(controller->FindClip("attack1")->loop);
  // A state stores its clip as an index. The name attack1 resolves to 1, not to the second clip of
  // that name at 2, and -1 means no clip.
  EXPECT_EQ(controller->states()[1].clip, 1);
  EXPECT_EQ(controller->states()[3].clip, -1);
  EXPECT_FLOAT_EQ(controller->states()[2].speed, 0.5f);
  // Without a defaultState the first state is taken, index 0; with no states at all there is
  // nothing to enter and the index is -1.
  Handle<AnimatorController> noDefault = AnimatorController::Decode(R"({"states":[{"name":"a"},{"name":"b"}]})", "c");
  EXPECT_EQ(noDefault->defaultState(), 0);
  EXPECT_EQ(AnimatorController::Decode("{}", "c")->defaultState(), -1);
}

TEST_F(AnimatorTest, ControllerRejectsBadDocuments) {
  struct Case {
    const char* json;
    const char* expect;
  };
  for (Case c : {
           // Each row holds a document and a part of the message it must give. Syntax errors give
           // an offset: the second text is 12 characters long, so parsing fails at its end, 12.
           // Content errors give the path to the field, such as clips[0].length. A repeated state
           // name is refused, although kController may repeat a clip name.
           Case{"", "malformed JSON at offset 0"},
           Case{R"({"states": [)", "malformed JSON at offset 12"},
           Case{"[]", "the document must be an object"},
           Case{R"({"clip": []})", "field \"clip\": unknown member"},
           Case{R"({"clips": {}})", "field \"clips\": expects an array"},
           Case{R"({"clips": [{"name": "a"}]})", "field \"clips[0].length\": missing"},
           Case{R"({"clips": [{"name": "a", "length": "1"}]})",
                "field \"clips[0].length\": expects a number, got a string"},
           Case{R"({"clips": [{"name": "a", "length": -1}]})", "clips[0].length\": must not be negative"},
           Case{R"({"clips": [{"name": "a", "length": 1, "loop": 1}]})", "clips[0].loop\": expects a boolean"},
           Case{R"({"clips": [3]})", "field \"clips[0]\": expects an object, got a number"},
           Case{R"({"states": [{"name": "a", "clip": "nope"}]})", "states[0].clip\": no clip named \"nope\""},
           Case{R"({"states": [{"name": "a"}, {"name": "a"}]})", "states[1].name\": state \"a\" defined twice"},
           Case{R"({"states": [{"name": ""}]})", "states[0].name\": must not be empty"},
           Case{R"({"states": [{"name": "a", "speed": null}]})", "states[0].speed\": expects a number, got null"},
           Case{R"({"states": [{"name": "a"}], "defaultState": "b"})", "defaultState\": no state named \"b\""},
       }) {
    SCOPED_TRACE(c.json);
    try {
      AnimatorController::Decode(c.json, "model_hero/hero.controller");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      std::string m = e.what();
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // message begins with the asset's name.
      EXPECT_EQ(m.rfind("model_hero/hero.controller: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.expect), std::string::npos) << m;
    }
  }
}

TEST_F(AnimatorTest, EntersDefaultStateAndAdvancesWithFrameTime) {
  Handle<GameObject> go;
  Animator* a = MakeAnimator(go);
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("idle"));
  EXPECT_FLOAT_EQ(info.length, 2.0f);
  EXPECT_TRUE(info.loop);
  EXPECT_EQ(info.normalizedTime, 0.0f);
  Step(1);  // Start frame: Update runs in the same frame once started
  Step(49);
  // The 1 + 49 frames of 0.02 s make 1 s, half of the 2 s clip, so about 0.5.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 50 * kDelta / 2.0f, 1e-4);
  // Looping: the whole part counts completed loops.
  Step(100);
  // 150 frames make 3 s; divided by 2 s that is 1.5, one finished loop and half of the next.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.5f, 1e-3);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(1).name, "") << "only layer 0 exists";
}

TEST_F(AnimatorTest, PlaySwitchesAtOnceAndFollowsSpeeds) {
  Handle<GameObject> go;
  Animator* a = MakeAnimator(go);
  Step(3);
  ASSERT_TRUE(a->Play("attack1", 0, 0));
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("attack1")) << "the switch is immediate";
  EXPECT_FLOAT_EQ(info.speed, 2.0f);
  EXPECT_FLOAT_EQ(info.length, 1.5f);
  EXPECT_FALSE(info.loop);
  EXPECT_EQ(info.normalizedTime, 0.0f);
  // State speed 2: 1.5 s of clip take 0.75 s; the normalised time passes 0.999 after 38 frames.
  Step(37);
  // 37 frames give 37 * 0.02 * 2 / 1.5, about 0.987; the 38th brings it to about 1.013. The two
  // checks together pin the state speed.
  EXPECT_LT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.999f);
  Step(1);
  EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.999f);
  // A non-looping state holds and keeps counting past 1.
  Step(38);
  // 76 frames since Play give about 2.03, so time is neither clamped at 1 nor wrapped, unlike in a
  // looping state.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 2 * 76 * kDelta / 1.5f, 1e-3);

  // The animator's own speed multiplies the state's; a start time inside the clip.
  a->speed = 2.0f;
  // Layer -1 is accepted as well as 0. The start time is normalised, so 0.25 means a quarter of
  // the clip, 0.2 s into 0.8 s.
  ASSERT_TRUE(a->Play("run", -1, 0.25f));
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-6);
  Step(10);  // 0.2 s * 0.5 * 2 = 0.2 s of a 0.8 s clip
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4);
  // ASSERT, because the next line reads element 0.
  ASSERT_EQ(a->GetCurrentAnimatorClipInfo(0).size(), 1u);
  EXPECT_EQ(a->GetCurrentAnimatorClipInfo(0)[0].name, "run");

  // A state without a clip lasts one second and reports no clip.
  a->speed = 1.0f;
  ASSERT_TRUE(a->Play("empty"));
  // 25 frames are 0.5 s, half of the one second a state without a clip is given.
  Step(25);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4);
  EXPECT_TRUE(a->GetCurrentAnimatorClipInfo(0).empty());
}

TEST_F(AnimatorTest, StopsWhenDisabledOrPausedByTimeScale) {
  Handle<GameObject> go;
  Animator* a = MakeAnimator(go);
  Step(11);
  // Kept as the reference for exact comparison: a stopped animator must not move by even a
  // rounding error.
  float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
  a->set_enabled(false);
  Step(10);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
  // Enabled again before the scale goes to 0, so the second check rests on the time scale alone.
  a->set_enabled(true);
  Time::SetTimeScale(0);
  Step(10);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t) << "game time drives it";
  // The scale is static and not tied to this animator, so it is put back to 1.
  Time::SetTimeScale(1);
}

TEST_F(AnimatorTest, RefusedPlaysLeaveTheStateAlone) {
  std::vector<std::string> warnings;
  int id = Debug::AddListener([&](const std::string& m, const std::string&, LogType t) {
    if (t == LogType::Warning) warnings.push_back(m);
  });
  Handle<GameObject> go;
  Animator* a = MakeAnimator(go);
  Step(6);
  float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
  // Two different reasons to refuse: no such state, and a state that exists but on a layer that
  // does not. Each logs one warning.
  EXPECT_FALSE(a->Play("attack9"));
  EXPECT_FALSE(a->Play("attack1", 1));
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, t);
  // Counted before the play on the animator without a controller further down, so the two refusals
  // above account for both.
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(a->HasState(0, "run"));
  EXPECT_FALSE(a->HasState(0, "attack9"));
  EXPECT_FALSE(a->HasState(1, "run"));

  Handle<GameObject> bare = Make("bare");
  // With no controller set, Play is refused, the state info is empty and stepping frames leaves
  // its time at 0.
  Animator* none = bare->AddComponent<Animator>();
  EXPECT_FALSE(none->Play("idle"));
  EXPECT_EQ(none->GetCurrentAnimatorStateInfo(0).name, "");
  Step(2);
  EXPECT_EQ(none->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  // The listener refers to the local warnings vector, so it must go before the test returns.
  Debug::RemoveListener(id);
}

}  // namespace
}  // namespace lt::test
