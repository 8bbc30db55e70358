/*
 * Drives the game's central logic from one component. Awake creates the Premier singleton if
 * needed and applies the saved graphics level; each Update runs the speed check, then network
 * messages, then timers.
 */
#include "host/logic/main_component.h"

#include "bind/errors.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "host/data/timer_manager.h"
#include "host/log/log_center.h"
#include "engine/io/prefs.h"
#include "host/script/helper.h"
#include "host/logic/premier.h"

namespace lt {

bool SpeedCheck::Feed(double gameSeconds, double wallSeconds) {
  if (!started_) {
    started_ = true;
    game0_ = gameSeconds;
    wall0_ = wallSeconds;
    return false;
  }
  // Both clocks are compared over the same span. For 10 wall seconds, the game clock must advance
  // more than 12.5 to be reported.
  const double wall = wallSeconds - wall0_;
  if (wall < kWindowSeconds) return false;
  const double game = gameSeconds - game0_;
  // Restarting the window on either result means an old lead does not count again.
  game0_ = gameSeconds;
  wall0_ = wallSeconds;
  return game > wall * 1.2 + 0.5;
}

void Main::Awake() {
  LogCenter::Log("Main.Awake()");
  speed_check_enabled_ = Settings::GetBool("speed_check", true);
  // A clock that was set beforehand is kept.
  if (!wall_clock_) {
    wall_clock_ = [] { return Clock::MonotonicSeconds(); };
  }
  Premier& p = Premier::Instance();
  if (!p.IsCreated()) {
    LogCenter::Log("初始化大总理Premier");
    p.Create();
    p.main_ = gameObject();
    p.ReadMotionConfig();
  }
  // The graphics level chosen earlier (0, automatic, when none was).
  Helper::SetGraphicsLevel(static_cast<eGraphicsLevel>(PlayerPrefs::GetInt("GraphicsLevel", 0)));
}

void Main::Update() {
  if (speed_check_enabled_ && speed_.Feed(Time::unscaledTime(), wall_clock_())) {
    Debug::LogError("speed check: the game clock runs ahead of the wall clock");
    Premier::Instance().SetCheater();
  }
  try {
    Premier::Instance().ProcessNetMessage();
  } catch (const LuaError& e) {
    Debug::LogError(std::string("ProcessNetMessage: ") + e.what(), e.traceback());
    // A failed message pass also skips this frame's timers.
    return;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("ProcessNetMessage: ") + e.what());
    return;
  }
  TimerManager::GetTimerManager().Update(Time::deltaTime());
}

void Main::RegisterType() {
  if (TypeRegistry::Get().Find("Main")) return;
  TypeBuilder<Main>("Main", Behaviour::StaticType).Factory();
}

}  // namespace lt
