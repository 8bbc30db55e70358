// The World: the engine instance. It owns the scenes' root objects, the component lists that
// the frame loop walks, time, and the deferred-destroy list. One World exists at a time
// (World::Current()); tests make a fresh one per case.
//
// Order of one frame (Step):
//   1. time advances (frame count, scaled/unscaled delta, real time)
//   2. input: queued key events take effect
//   3. web requests are polled (finished requests become done)
//   4. FixedUpdate, as many fixed steps as game time allows; then the frame systems installed
//      with SetFrameSystem (the physics trigger pass), once per frame
//   5. Start for every active, enabled component that has not started yet
//   6. Update
//   7. frame tasks whose wait is over (next frame, seconds, conditions, nested tasks)
//   8. LateUpdate
//   9. GUI pass (OnGUI)
//  10. end-of-frame tasks
//  11. deferred destroys take effect; dead entries leave the component list
// Components added during a frame get Start (and Update) from the next frame on. Steps 4, 6,
// 8 and 9 call only components that have started and are active and enabled, in the order
// they were added; step 5 runs in the same order. Each of the four phases walks its own list,
// which a component leaves once its call reached the empty base handler (it has no work in
// that phase), so idle components cost nothing per frame.
//
// Destroy() during a frame leaves the object working until step 11 (it still gets LateUpdate
// and OnGUI in that frame). Destroy() between frames takes effect at step 11 of the next one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace lt {

class GameObject;
class Component;
class Behaviour;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The live world; throws std::logic_error when there is none.
  static World& Current();
  static bool Exists();

  // One frame with the given unscaled delta (seconds); no sleeping.
  void Step(float unscaledDelta);
  // One frame measured on the wall clock, sleeping to the target frame rate.
  void RunFrame();

  // The process time state (Time::...), reset when a World is created.
  TimeState& time() { return MutableTimeState(); }

  // Scene objects.
  // Adding and removing a root are O(1) amortised; the order is the order of adding.
  void AddRoot(GameObject* go);
  void RemoveRoot(GameObject* go);
  // The roots in order; valid until the root list changes.
  const std::vector<Handle<GameObject>>& roots() const;
  // Position of a root in roots() (0 when it is not a root).
  int RootIndex(const GameObject* go) const;
  // Marks the root of `go`'s hierarchy to survive scene replacement.
  void DontDestroyOnLoad(GameObject* go);
  // Destroys (at once) every root not marked to survive, then notifies scene-loaded listeners.
  // With notify false the caller notifies once it has built the new scene's objects.
  void ReplaceScene(const std::string& sceneName, bool notify = true);
  const std::string& sceneName() const { return scene_name_; }

  int AddSceneLoadedListener(std::function<void(const std::string&)> fn);
  void RemoveSceneLoadedListener(int id);
  void NotifySceneLoaded();

  // Application focus, delivered to every active component.
  void SetApplicationFocus(bool focus);

  // Lifecycle plumbing (GameObject/Component use).
  void Track(Component* c);
  // A tracked component was destroyed: its entry leaves the component list at step 11.
  void Untrack(Component* c);
  void DeferDestroy(Object* o);
  // A behaviour whose runner has tasks: the frame loop ticks the registered behaviours (in the
  // order their components were added) instead of looking at every component each frame. A
  // behaviour leaves the list when its runner is found empty.
  void AddTaskHost(Behaviour* b);

  // Shuts down: destroys every object (OnDisable/OnDestroy), aborts web requests.
  void Shutdown();
  bool shuttingDown() const { return shut_down_; }

  // A system of an engine folder that the scene folder does not know (physics), run once per
  // frame after the fixed steps (step 4). One slot per system, set once by its registration;
  // it lives for the process, across Worlds.
  using FrameSystem = void (*)();
  static void SetFrameSystem(FrameSystem fn);

 private:
  friend class Transform;
  void AdvanceTime(float unscaledDelta);
  void StartPass();
  enum Phase { kFixedUpdate, kUpdate, kLateUpdate, kOnGUI, kPhases };
  void RunPhase(Phase phase, void (Component::*fn)(), const char* handler);
  void TickTasks(int phase);
  void FlushDestroys();
  void MoveRoot(GameObject* go, bool toFront);

  mutable OrderedSlots<Handle<GameObject>, SceneSlot> roots_;
  // Every tracked component in track order; an entry leaves at step 11 after its component
  // was destroyed (gone_), in O(1).
  OrderedSlots<Handle<Component>, TrackSlot> components_;
  std::vector<Handle<Component>> gone_;
  // Per phase, the tracked components in track order that may have work in it (see above).
  std::vector<Handle<Component>> phases_[kPhases];
  std::vector<Handle<Component>> unstarted_;   // tracked, Start not yet delivered, in order
  std::vector<Handle<Behaviour>> task_hosts_;  // ordered by the components' track order
  long long next_track_ = 0;
  static constexpr size_t kNotTicking = static_cast<size_t>(-1);
  size_t ticking_index_ = kNotTicking;
  std::vector<Handle<Object>> pending_destroy_;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> scene_listeners_;
  int next_listener_ = 1;
  std::string scene_name_ = "Start";
  double last_wall_ = -1;
  bool shut_down_ = false;
  bool stepping_ = false;
};

}  // namespace lt
