// The World: the engine instance. It owns the scenes' root objects, the component lists that
// the frame loop walks, time, and the deferred-destroy list. One World exists at a time
// (World::Current()); tests make a fresh one per case.
//
// Order of one frame (Step):
//   1. time advances (frame count, scaled/unscaled delta, real time)
//   2. input: queued key events take effect
//   3. web requests are polled (finished requests become done)
//   4. FixedUpdate, as many fixed steps as game time allows
//   5. Start for every active, enabled component that has not started yet
//   6. Update
//   7. frame tasks whose wait is over (next frame, seconds, conditions, nested tasks)
//   8. LateUpdate
//   9. GUI pass (OnGUI)
//  10. end-of-frame tasks
//  11. deferred destroys take effect; dead entries leave the component list
// Components added during a frame get Start (and Update) from the next frame on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/time.h"

namespace lt {

class GameObject;
class Component;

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

  TimeState& time() { return time_; }

  // Scene objects.
  void AddRoot(GameObject* go);
  void RemoveRoot(GameObject* go);
  const std::vector<Handle<GameObject>>& roots() const { return roots_; }
  void DontDestroyOnLoad(GameObject* go);
  // Destroys every root not marked to survive, then notifies scene-loaded listeners.
  void ReplaceScene(const std::string& sceneName);
  const std::string& sceneName() const { return scene_name_; }

  int AddSceneLoadedListener(std::function<void(const std::string&)> fn);
  void RemoveSceneLoadedListener(int id);
  void NotifySceneLoaded();

  // Application focus, delivered to every active component.
  void SetApplicationFocus(bool focus);

  // Lifecycle plumbing (GameObject/Component use).
  void Track(Component* c);
  void DeferDestroy(Object* o);

  // Shuts down: destroys every object (OnDisable/OnDestroy), aborts web requests.
  void Shutdown();

 private:
  void RunPhase(void (Component::*fn)());
  void TickTasks(int phase);

  TimeState time_;
  std::vector<Handle<GameObject>> roots_;
  std::vector<Handle<Component>> components_;
  std::vector<Handle<Object>> pending_destroy_;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> scene_listeners_;
  int next_listener_ = 1;
  std::string scene_name_ = "Start";
  double last_wall_ = -1;
  bool shut_down_ = false;
};

}  // namespace lt
