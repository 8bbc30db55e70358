// Object pools: named pools of reusable instances, set up in the scene.
//
// A `SpawnPool` component names a pool (`poolName`, or its object's name when empty) and knows
// its templates by name. Templates come from two places:
//   * the direct children of the pool's object present when the pool wakes (a scene or a
//     template lists them there); each is deactivated and kept as a template named after it;
//   * `AddTemplate(template)` at run time, with a template asset or a live object (a live
//     object is deactivated and moved under the pool, which keeps it).
// Spawning takes an idle instance of the template, or clones a new one, places it (under the
// given parent, else under the pool's object), activates it and sends `OnSpawned` to every
// component of the instance and its descendants. `Despawn` sends `OnDespawned`, deactivates the
// instance, puts it back under the pool's object and keeps it for the next spawn. `Count` is
// the number of live instances out.
//
// `PoolManager` is the registry of pools by name: a pool joins it when it wakes and leaves it
// when it is destroyed. "No pool at all" (`PoolManager::HasPools()` false) is a state of its
// own: the effect controller keeps effects alive in a scene without pools.
//
// Pool events: a component that derives from `IPoolListener` gets the C++ virtuals; every
// other component is handed to the event forwarder (the script host installs one that calls a
// script behaviour's "OnSpawned"/"OnDespawned"). A handler's exception is written to the log
// and does not stop the others.
//
// All on the frame thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/template.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace lt {

class SpawnPool;

// Implemented by components that want to hear when their instance leaves or enters a pool.
class IPoolListener {
 public:
  virtual ~IPoolListener() = default;
  virtual void OnSpawned() {}
  virtual void OnDespawned() {}
};

class PoolManager {
 public:
  // The live pool of that name, or nullptr.
  static SpawnPool* GetPool(const std::string& name);
  // Whether any pool exists.
  static bool HasPools();
  // Every live pool by name.
  static std::map<std::string, SpawnPool*> Pools();

  // Receives (component, "OnSpawned" | "OnDespawned") for components that are not
  // IPoolListener. Empty: such components are skipped.
  using EventForwarder = std::function<void(Component*, const char* event)>;
  static void SetEventForwarder(EventForwarder forwarder);

 private:
  friend class SpawnPool;
  static bool Add(SpawnPool* pool);
  static void Remove(SpawnPool* pool);
  static void SendEvent(GameObject* instance, bool spawned);
};

class SpawnPool : public Behaviour {
  LT_OBJECT(SpawnPool)
 public:
  // The name the pool is registered under: poolName, or the object's name when that is empty.
  const std::string& poolName() const { return pool_name_; }
  void set_poolName(std::string name);
  std::string registeredName() const;

  // Adds a template known by its name. False (with an error line) when another template of
  // that name is there already; true when it is the same one again.
  bool AddTemplate(Template* tpl);
  // The same under a name of the caller's choice (a template read by file path, known by the
  // path's last part).
  bool AddTemplate(Template* tpl, const std::string& name);
  bool AddTemplate(GameObject* prefab);
  bool HasTemplate(const std::string& name) const;
  std::vector<std::string> TemplateNames() const;

  // Spawns at the template's own placement, or at a world position and rotation. The instance
  // goes under `parent`, else under the pool's object. nullptr (with an error line) when the
  // name is unknown or the clone cannot be built. A template given directly that the pool does
  // not know yet is added first.
  Transform* Spawn(const std::string& name);
  Transform* Spawn(const std::string& name, Vector3 pos, Quaternion rot, Transform* parent = nullptr);
  Transform* Spawn(Template* tpl);
  Transform* Spawn(Template* tpl, Vector3 pos, Quaternion rot, Transform* parent = nullptr);
  Transform* Spawn(GameObject* prefab, Vector3 pos, Quaternion rot, Transform* parent = nullptr);

  // Whether `instance` is out of this pool.
  bool IsSpawned(const GameObject* instance) const;
  // Returns an instance; false (with a warning line) when this pool did not spawn it.
  bool Despawn(GameObject* instance);
  void DespawnAll();
  // Live instances out.
  int Count() const;
  // Idle instances of a template kept for reuse (0 for an unknown name).
  int IdleCount(const std::string& name) const;

  void Awake() override;
  void OnDestroy() override;

  static void Register();

 protected:
  void OnObjectDestroyed() override;

 private:
  struct Source {
    std::string name;
    Handle<Template> tpl;
    Handle<GameObject> prefab;
    std::vector<Handle<GameObject>> idle;
  };
  Source* SourceNamed(const std::string& name) const;
  Source* Adopt(const std::string& name, Handle<Template> tpl, Handle<GameObject> prefab);
  Transform* SpawnFrom(Source& src, const Vector3* pos, const Quaternion* rot, Transform* parent);
  void Unregister();

  std::string pool_name_;
  std::string registered_as_;  // the name PoolManager holds this pool under ("" when not held)
  std::vector<std::unique_ptr<Source>> sources_;
  std::unordered_map<std::string, Source*> by_name_;
  std::unordered_map<const Object*, Source*> by_object_;
  struct Out {
    Handle<GameObject> obj;
    Source* src;
  };
  // The instances out; dead ones are dropped when counted.
  mutable std::unordered_map<const GameObject*, Out> out_;
};

// Registers SpawnPool (and the scene types first); idempotent.
void RegisterPoolTypes();

}  // namespace lt
