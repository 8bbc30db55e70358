// Animation events driven from scripts: timelines built from motion configuration rows of the
// creature's controller (ModelName in any letter case) plus end events of non-looping clips,
// negative times skipped, a row with mismatched shake lists logged and left without shakes,
// no interruption at 0, the digit fallback (attack2 -> attack1), end times scaled by the
// playback speed while hits keep frame time, a handler restarting the animation, and tables
// recycled between creatures through the shared cache.
#include <gtest/gtest.h>

#include "engine/assets/animation.h"
#include "host/avatar/animation_event_simulator.h"
#include "host/avatar/register_avatar.h"
#include "host/logic/premier.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {
namespace {

const char* kController = R"({
  "clips": [
    {"name": "idle", "length": 2.0, "loop": true},
    {"name": "attack1", "length": 1.5},
    {"name": "attack1", "length": 9.0},
    {"name": "die", "length": 1.0}
  ],
  "states": [{"name": "idle", "clip": "idle"}, {"name": "attack1", "clip": "attack1"}, {"name": "die", "clip": "die"}],
  "defaultState": "idle"
})";

class AnimationEventsTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterAssetTypes();
    LuaManager::Instance().AddRegistrar("animation-events", RegisterAnimationEvents);
    Premier& p = Premier::Instance();
    p.animation_events_ex.clear();
    p.aniLengthCache.clear();
    p.aniEventObjCache.clear();
    data::CreatureMotionConfigItem a;
    a.set_id(11);
    a.set_modelname("WOLF_ctrl");
    a.set_animationname("attack1");
    for (float t : {0.2f, -1.0f, 0.5f}) a.add_damageframe(t);
    a.add_soundframe(0.3f);
    a.add_soundfile("bite.ogg");
    a.set_interruptframe(0.4f);
    data::CreatureMotionConfigItem b;  // three shake times, two ranges: no shakes, hits kept
    b.set_id(12);
    b.set_modelname("wolf_ctrl");
    b.set_animationname("attack1");
    for (float t : {0.1f, 0.2f, 0.3f}) b.add_shakeframe(t);
    b.add_shakerange(1);
    b.add_shakerange(2);
    for (float t : {0.1f, 0.2f, 0.3f}) b.add_shaketime(t);
    b.add_damageframe(0.6f);
    b.set_interruptframe(0);
    data::CreatureMotionConfigItem c;
    c.set_id(13);
    c.set_modelname("wolf_ctrl");
    c.set_animationname("skill1");
    c.add_shakeframe(0.0f);
    c.add_shakerange(0.5f);
    c.add_shaketime(0.25f);
    c.add_soundframe(0.1f);  // a sound without its file
    p.animation_events_ex["wolf_ctrl"] = {a, b, c};
    controller_ = AnimatorController::Decode(kController, "Wolf_Ctrl");
    for (const char* name : {"w1", "w2", "w3"}) {
      Handle<GameObject> go = GameObject::Create(name);
      GameObject* body = GameObject::Create("body").get();
      body->transform()->SetParent(go->transform());
      body->AddComponent<Animator>()->set_runtimeAnimatorController(controller_);
      creatures_.push_back(go);
    }
    Lua();
    Run(R"(
      heard = {}
      function listener(tag)
        local function add(s) heard[#heard + 1] = tag .. s end
        return {
          OnAnimationHit = function() add('hit') end,
          OnAnimationShake = function(r, t) add(string.format('shake%.2f/%.2f', r, t)) end,
          OnAnimationSound = function(n) add('sound:' .. n) end,
          OnAnimationInterrupted = function() add('cut') end,
          OnAnimationEnd = function() add('end') end,
        }
      end
      function make(name, tag)
        local e = AnimationEventSimulator.New()
        e:Create(GameObject.Find(name), listener(tag))
        return e
      end
      -- Steps of dt, returning what was heard at each step that heard anything.
      function run(e, steps, dt)
        local out = {}
        for i = 1, steps do
          heard = {}
          e:Update(dt)
          if #heard > 0 then out[#out + 1] = i .. '=' .. table.concat(heard, ',') end
        end
        return table.concat(out, ' ')
      end
    )");
  }
  void TearDown() override {
    Premier& p = Premier::Instance();
    p.animation_events_ex.clear();
    p.aniLengthCache.clear();
    p.aniEventObjCache.clear();
    creatures_.clear();
    ScriptFixture::TearDown();
  }
  Handle<AnimatorController> controller_;
  std::vector<Handle<GameObject>> creatures_;
};

TEST_F(AnimationEventsTest, TimelinesFollowTheRowsAndTheClips) {
  Run("e = make('w1', '')");
  EXPECT_EQ(Eval<std::string>("e.curModelName .. ' ' .. e.current_animation_"), "Wolf_Ctrl idle");
  EXPECT_EQ(Eval<std::string>(R"((function()
      local t = {}
      for _, ev in ipairs(e.events_.attack1) do t[#t + 1] = ev.eventType .. '@' .. string.format('%.2f', ev.eventTime) end
      return table.concat(t, ' ') end)())"),
            "1@0.20 1@0.50 3@0.30 4@0.40 1@0.60 5@1.50")
      << "hits, sounds, the interruption row by row, then the first attack1 clip's end";
  EXPECT_EQ(Eval<std::string>("tostring(e.events_.idle) .. ' ' .. #e.events_.die .. ' ' .. e.events_.die[1].eventType"),
            "nil 1 5")
      << "a looping clip has no end event; an unconfigured one has only its end";
  EXPECT_TRUE(Logged("CreatureMotionConfig 震屏配置错误 12 attack1", LogType::Error));
  EXPECT_TRUE(Logged("CreatureMotionConfig 声音配置错误 13 skill1", LogType::Error));
  EXPECT_EQ(Premier::Instance().aniLengthCache["Wolf_Ctrl"].size(), 2u) << "attack1 and die, not idle";

  // Steps of 0.1 s: hits and sounds on frame time, the end (1.5 s) at speed 2 after 0.75 s.
  Run("e:Play('attack1', 2.0)");
  EXPECT_EQ(Eval<std::string>("run(e, 10, 0.1)"), "2=hit 3=sound:bite.ogg 4=cut 5=hit 6=hit 8=end");
  EXPECT_EQ(Eval<std::string>("run(e, 5, 0.1)"), "") << "each event fires once per Play";
  // attack2 has no timeline of its own: attack1's runs. skill22 falls back to skill11: none.
  Run("e:Play('attack2', 1.0)");
  EXPECT_EQ(Eval<std::string>("e.current_animation_ .. ' ' .. run(e, 2, 0.25)"),
            "attack1 1=hit 2=hit,sound:bite.ogg,cut");
  Run("e:Play('skill22', 1.0)");
  EXPECT_EQ(Eval<std::string>("e.current_animation_ .. ' [' .. run(e, 3, 0.5) .. ']'"), "skill11 []");
  // An event at 0 fires on the first update.
  Run("e:Play('skill1', 1.0)");
  EXPECT_EQ(Eval<std::string>("run(e, 1, 0.01)"), "1=shake0.50/0.25");
}

TEST_F(AnimationEventsTest, AnEndHandlerThatRestartsTheAnimationRewindsItsTimeline) {
  Run(R"(
    e = AnimationEventSimulator.New()
    local ends = 0
    e:Create(GameObject.Find('w1'), {OnAnimationEnd = function()
      ends = ends + 1
      heard[#heard + 1] = 'end'
      if ends < 3 then e:Play('die', 1.0) end
    end})
    e:Play('die', 1.0)
  )");
  // die ends after 1.0 s: restarted twice by its own end handler, then left ended.
  EXPECT_EQ(Eval<std::string>("run(e, 12, 0.25)"), "4=end 8=end 12=end");
}

TEST_F(AnimationEventsTest, TablesAreBuiltOncePerControllerAndRecycled) {
  const int before = AnimationEventSimulator::TablesBuilt();
  Run("a = make('w1', 'a'); b = make('w2', 'b')");
  EXPECT_EQ(AnimationEventSimulator::TablesBuilt() - before, 2) << "two creatures at once: one table each";
  Run("a:Play('die', 1); b:Play('die', 1); a:Update(0.6)");
  EXPECT_EQ(Eval<std::string>("string.format('%.1f %.1f', a.events_.die[1].life_, b.events_.die[1].life_)"), "0.6 0.0");
  Run("a:Reset()");
  EXPECT_EQ(Eval<std::string>("#Premier.Instance.aniEventObjCache.Wolf_Ctrl .. ' ' .. "
                              "string.format('%.1f', Premier.Instance.aniEventObjCache.Wolf_Ctrl[1].die[1].life_)"),
            "1 0.6")
      << "the given-back table waits in the shared cache";
  Run("c = make('w3', 'c')");
  EXPECT_EQ(Eval<int>("#Premier.Instance.aniEventObjCache.Wolf_Ctrl"), 0);
  EXPECT_EQ(AnimationEventSimulator::TablesBuilt() - before, 2) << "the third took the first one's table";
  EXPECT_EQ(Eval<std::string>("a.current_animation_ .. ' ' .. tostring(a.events_) .. ' [' .. a.curModelName .. ']'"),
            "idle nil []");
  EXPECT_EQ(Eval<std::string>("string.format('%.1f', c.events_.die[1].life_)"), "0.6") << "timers untouched until Play";
  Run("c:Play('die', 1)");
  EXPECT_EQ(Eval<std::string>("run(c, 4, 0.25)"), "4=cend");
  EXPECT_EQ(Eval<std::string>("run(b, 4, 0.25)"), "4=bend");

  // Without a controller: no table, Play and Update do nothing; the line only after creation.
  Run("n = AnimationEventSimulator.New(); n:Create(GameObject.New('bare'), listener('n'))");
  EXPECT_FALSE(Logged("没有动画控制器bare", LogType::Log));
  Run("n:SetModel(); n:Play('die', 1)");
  EXPECT_TRUE(Logged("没有动画控制器bare", LogType::Log));
  EXPECT_EQ(Eval<std::string>("tostring(n.events_) .. ' ' .. n.current_animation_ .. ' [' .. run(n, 8, 0.25) .. ']'"),
            "nil die []");
}

}  // namespace
}  // namespace lt::test
