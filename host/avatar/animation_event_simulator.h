// AnimationEventSimulator: a creature's timed animation events. Animations carry no markers;
// the timelines come from the motion configuration rows of the creature's animation controller
// (Premier::animation_events_ex) plus an end event per non-looping clip, and are fired from
// frame time while an animation plays.
//
// Tables are built once per controller name and recycled between creatures through
// Premier::aniEventObjCache: SetModel takes one off the cache (or builds one), Reset gives it
// back. Each creature holds its own table while it has one. Clip lengths are read once per
// controller name into Premier::aniLengthCache.
//
// Re-entrancy: a fired event may start another animation (Play), which rewinds the list being
// walked; Update then stops walking the old list.
//
// Frame thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/scene/game_object.h"
#include "host/data/animation_events.h"

namespace lt {

// Where the events go: the creature's state machine.
class AnimationEventSink {
 public:
  virtual ~AnimationEventSink() = default;
  virtual GameObject* EventOwner() = 0;  // the creature whose animator is read
  virtual void OnAnimationHit() = 0;
  virtual void OnAnimationShake(float range, float time) = 0;
  virtual void OnAnimationSound(const std::string& name) = 0;
  virtual void OnAnimationInterrupted() = 0;
  virtual void OnAnimationEnd() = 0;
};

class AnimationEventSimulator {
 public:
  // Binds the emitter to its owner and loads the owner's table (quietly: no log line for a
  // creature without a controller while it is being set up).
  void Create(AnimationEventSink* asm_);
  void SetModel();
  void Play(const std::string& a, float fSpeed);
  // Advances the current animation's events by `dt` seconds of frame time.
  void Update(float dt);
  void Update();  // by the frame's elapsed time
  void Reset();
  // The owner is gone: events are no longer dispatched.
  void Detach() { m_asm = nullptr; }

  std::string curModelName;
  std::shared_ptr<AniEventTable> events_;
  std::string current_animation_ = "idle";
  bool m_bIsStarting = false;
  AnimationEventSink* m_asm = nullptr;

  // Tables built (not taken from the cache) in this process, for the benchmarks and tests.
  static int TablesBuilt();

 private:
  void FindCurrent();
  // The list of current_animation_ in events_ (nodes of the map are stable while the table is
  // held), so a frame's update looks nothing up; null when there is none.
  std::vector<AniEventObj>* current_ = nullptr;
  // Counts Play, SetModel and Reset, so Update sees a restart or a switch made by a handler.
  uint64_t walk_ = 0;
  std::shared_ptr<AniEventTable> BuildTable(const std::string& controllerName);
};

}  // namespace lt
