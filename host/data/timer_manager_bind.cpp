// The script API of the frame timer list: `TimerManager.GetTimerManager()` (also
// `Premier.Instance:GetTimerManager()`), its `Add`, `Remove`, `Update` and `PrintStack`, and
// the timers with their fields, `SetDuration`, `SetDelay` and the two events.
//
// A timer crosses to Lua as a value holding a share of the timer, so a script that keeps one
// after `Remove` holds a live, inert timer, never a dangling one. Two values of the same timer
// compare equal. An event (`t.eOnTimer`, `t.eOnTimerDelayEnd`) is reached as a small object:
// `Add(fn)` returns an id for `Remove(id)`; `Clear()` drops every handler.
#include <memory>
#include <string>

#include "bind/callback.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/data/timer_manager.h"
#include "host/data/data_bind.h"

namespace lt {
namespace {

using Timer = TimerManager::Timer;

struct LuaTimer {
  std::shared_ptr<Timer> t;
  Timer& get() const {
    if (!t) throw std::runtime_error("no timer");
    return *t;
  }
};

struct LuaTimerEvent {
  std::shared_ptr<Timer> t;
  bool delayEnd = false;
  TimerEvent& get() const {
    if (!t) throw std::runtime_error("no timer");
    return delayEnd ? t->eOnTimerDelayEnd : t->eOnTimer;
  }
};

// Add(): the creation trace is the script position that asked, for PrintStack.
int TimerManagerAdd(lua_State* L) {
  return bind::Protect(L, "TimerManager:Add", [&] {
    TimerManager* m = bind::Check<TimerManager*>(L, 1);
    luaL_where(L, 1);
    std::string where = lua_tostring(L, -1);
    lua_pop(L, 1);
    bind::Push(L, LuaTimer{m->Add(where.empty() ? std::string("script") : "script " + where)});
    return 1;
  });
}

template <class M>
auto Get(M Timer::*member) {
  return [member](const LuaTimer& lt) { return lt.get().*member; };
}
template <class M>
auto Set(M Timer::*member) {
  return [member](LuaTimer& lt, M v) { lt.get().*member = v; };
}

}  // namespace

void BindTimerManager(lua_State* L) {
  bind::Class<LuaTimerEvent>(L, "TimerEvent")
      .Method("Add", [](LuaTimerEvent& e, std::function<void()> f) { return e.get().Add(std::move(f)); })
      .Method("Remove", [](LuaTimerEvent& e, int id) { e.get().Remove(id); })
      .Method("Clear", [](LuaTimerEvent& e) { e.get().Clear(); })
      .Property("hasHandlers", [](const LuaTimerEvent& e) { return e.get().HasHandlers(); });

  bind::Class<LuaTimer>(L, "Timer")
      .Property("times_", Get(&Timer::times_), Set(&Timer::times_))
      .Property("loop_forever_", Get(&Timer::loop_forever_), Set(&Timer::loop_forever_))
      .Property("interval_", Get(&Timer::interval_), Set(&Timer::interval_))
      .Property("elapsed_", Get(&Timer::elapsed_), Set(&Timer::elapsed_))
      .Property("is_valid_", Get(&Timer::is_valid_))
      .Property("pause_", Get(&Timer::pause_), Set(&Timer::pause_))
      .Property("delay_", Get(&Timer::delay_), Set(&Timer::delay_))
      .Property("eOnTimer",
                [](const LuaTimer& t) {
                  return LuaTimerEvent{t.t, false};
                })
      .Property("eOnTimerDelayEnd",
                [](const LuaTimer& t) {
                  return LuaTimerEvent{t.t, true};
                })
      .Method("SetDuration", [](LuaTimer& t, float d) { t.get().SetDuration(d); })
      .Method("SetDelay", [](LuaTimer& t, float d) { t.get().SetDelay(d); })
      .Method("SetDelay", [](LuaTimer& t, float d, std::function<void()> cb) { t.get().SetDelay(d, std::move(cb)); })
      .Method("Update", [](LuaTimer& t, float dt) { t.get().Update(dt); })
      .Meta("__eq", [](const LuaTimer& a, const LuaTimer& b) { return a.t == b.t; });

  bind::Class<TimerManager>(L, "TimerManager")
      .Static("GetTimerManager", [] { return &TimerManager::GetTimerManager(); })
      .RawMethod("Add", TimerManagerAdd)
      .Method("Remove", [](TimerManager& m, const LuaTimer& t) { m.Remove(t.t); })
      .Method("Update", &TimerManager::Update)
      .Method("PrintStack", &TimerManager::PrintStack)
      .Property("Count", [](const TimerManager& m) { return static_cast<int>(m.Timers().size()); });
}

}  // namespace lt
