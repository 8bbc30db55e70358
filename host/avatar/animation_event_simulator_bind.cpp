// The script API of the animation event emitter. Until a creature's state machine owns one, a
// script makes its own: `AnimationEventSimulator.New()`, then `:Create(creature, listener)`
// where `listener` is a table whose OnAnimationHit, OnAnimationShake(range, time),
// OnAnimationSound(name), OnAnimationInterrupted and OnAnimationEnd are called (each
// optional). Then SetModel, Play(name, speed), Update() (by the frame's time, or Update(dt)),
// Reset, `events_` (animation name -> list of event tables, nil without a table) and
// `current_animation_`; the event kinds are `AniEventType`.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "bind/ref.h"
#include "host/avatar/animation_event_simulator.h"
#include "host/avatar/register_avatar.h"
#include "host/logic/premier.h"

namespace lt {
namespace {

class ScriptSink final : public AnimationEventSink {
 public:
  GameObject* EventOwner() override { return owner.get(); }
  void OnAnimationHit() override { Call("OnAnimationHit"); }
  void OnAnimationShake(float range, float time) override { Call("OnAnimationShake", range, time); }
  void OnAnimationSound(const std::string& name) override { Call("OnAnimationSound", name); }
  void OnAnimationInterrupted() override { Call("OnAnimationInterrupted"); }
  void OnAnimationEnd() override { Call("OnAnimationEnd"); }

  Handle<GameObject> owner;
  LuaRef listener;
  AnimationEventSimulator sim;

 private:
  template <class... A>
  void Call(const char* name, A&&... a) {
    if (!listener.isTable()) return;
    LuaRef f = listener.Get(name);
    if (f.isFunction()) f.Call(std::forward<A>(a)...);
  }
};

// Shares one emitter between the copies scripts hold.
struct LuaEventSimulator {
  std::shared_ptr<ScriptSink> s = std::make_shared<ScriptSink>();
  AnimationEventSimulator& sim() const { return s->sim; }
};

struct EventsView {
  std::shared_ptr<AniEventTable> table;
};

}  // namespace

namespace bind {
template <>
struct Stack<EventsView> {
  static void push(lua_State* L, const EventsView& v) {
    if (!v.table) {
      lua_pushnil(L);
      return;
    }
    lua_createtable(L, 0, static_cast<int>(v.table->size()));
    for (const auto& [name, list] : *v.table) {
      lua_createtable(L, static_cast<int>(list.size()), 0);
      for (size_t i = 0; i < list.size(); ++i) {
        const AniEventObj& e = list[i];
        lua_createtable(L, 0, 8);
        lua_pushnumber(L, static_cast<int>(e.eventType));
        lua_setfield(L, -2, "eventType");
        lua_pushnumber(L, e.eventTime);
        lua_setfield(L, -2, "eventTime");
        lua_pushnumber(L, e.fParam1);
        lua_setfield(L, -2, "fParam1");
        lua_pushnumber(L, e.fParam2);
        lua_setfield(L, -2, "fParam2");
        lua_pushlstring(L, e.strParam1.data(), e.strParam1.size());
        lua_setfield(L, -2, "strParam1");
        lua_pushboolean(L, e.fired_);
        lua_setfield(L, -2, "fired_");
        lua_pushnumber(L, e.life_);
        lua_setfield(L, -2, "life_");
        lua_pushnumber(L, e.endlife_);
        lua_setfield(L, -2, "endlife_");
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
      lua_setfield(L, -2, name.c_str());
    }
  }
};
}  // namespace bind

void RegisterAnimationEvents(LuaState& lua) {
  lua_State* L = lua.L();
  bind::Enum(L, "AniEventType",
             {{"None", 0}, {"Damage", 1}, {"Shake", 2}, {"Sound", 3}, {"Interrupted", 4}, {"End", 5}});
  bind::Class<LuaEventSimulator>(L, "AnimationEventSimulator")
      .Static("New", [] { return LuaEventSimulator{}; })
      .Method("Create",
              [](LuaEventSimulator& e, GameObject* creature, LuaRef listener) {
                e.s->owner = creature;
                e.s->listener = std::move(listener);
                e.sim().Create(e.s.get());
              })
      .Method("SetModel", [](LuaEventSimulator& e) { e.sim().SetModel(); })
      .Method("Play", [](LuaEventSimulator& e, const std::string& a, float speed) { e.sim().Play(a, speed); })
      .Method("Update", [](LuaEventSimulator& e) { e.sim().Update(); })
      .Method("Update", [](LuaEventSimulator& e, float dt) { e.sim().Update(dt); })
      .Method("Reset", [](LuaEventSimulator& e) { e.sim().Reset(); })
      .Property("events_", [](const LuaEventSimulator& e) { return EventsView{e.sim().events_}; })
      .Property("current_animation_", [](const LuaEventSimulator& e) { return e.sim().current_animation_; })
      .Property("curModelName", [](const LuaEventSimulator& e) { return e.sim().curModelName; })
      .Static("TablesBuilt", [] { return AnimationEventSimulator::TablesBuilt(); });
  // The shared cache of given-back tables, on the central logic object beside its other
  // animation caches: controller name -> stack of tables (as `events_` shows one).
  bind::Class<Premier>(L, "Premier").Property("aniEventObjCache", [](const Premier& p) {
    std::map<std::string, std::vector<EventsView>> out;
    for (const auto& [name, stack] : p.aniEventObjCache) {
      std::vector<EventsView>& list = out[name];  // an emptied stack stays listed
      for (const auto& t : stack) list.push_back(EventsView{t});
    }
    return out;
  });
}

}  // namespace lt
