// engine/pool for scripts: SpawnPool (a component) and the PoolManager registry of pools.
//   local fx = PoolManager.GetPool("fx")          -- or PoolManager.Pools["fx"]
//   fx:AddTemplate(obj)                           -- a live object or a Template asset
//   local t = fx:Spawn("fire", pos, rot)          -- a Transform; nil when it cannot spawn
//   fx:IsSpawned(t.gameObject); fx:Despawn(t.gameObject); fx.Count
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/pool/spawn_pool.h"
#include "engine/scene/transform.h"

namespace lt::bind {

namespace {
// Lets the Transform overloads of IsSpawned and Despawn accept nil: a null Transform becomes a
// null GameObject instead of being dereferenced.
GameObject* ObjectOf(Transform* t) { return t ? t->gameObject() : nullptr; }
}  // namespace

// SpawnPool names Behaviour as its base, so the engine's scene classes have to be bound on the
// same state before this runs.
void BindPool(lua_State* L) {
  RegisterPoolTypes();

  // Methods bound again under the same name become overloads, chosen by the script's arguments.
  // Spawn takes its template as a name, a Template or a GameObject, and the parent is a separate
  // four-argument form of each. Only the name form works without a position: fx:Spawn("fire") has
  // an overload, while a lone Template or GameObject has none. IsSpawned and Despawn also take a
  // Transform, so the result of Spawn can be passed straight back, as in fx:Despawn(t).
  Class<SpawnPool, Behaviour>(L, "SpawnPool")
      .Property("poolName", &SpawnPool::poolName, &SpawnPool::set_poolName)
      .Property("Count", &SpawnPool::Count)
      .Property("templateNames", &SpawnPool::TemplateNames)
      .Method("AddTemplate", [](SpawnPool& p, Template* t) { return p.AddTemplate(t); })
      .Method("AddTemplate", [](SpawnPool& p, GameObject* g) { return p.AddTemplate(g); })
      .Method("HasTemplate", &SpawnPool::HasTemplate)
      .Method("IdleCount", &SpawnPool::IdleCount)
      .Method("Spawn", [](SpawnPool& p, const std::string& name) { return p.Spawn(name); })
      .Method("Spawn", [](SpawnPool& p, const std::string& name, Vector3 pos,
                          Quaternion rot) { return p.Spawn(name, pos, rot); })
      .Method("Spawn", [](SpawnPool& p, const std::string& name, Vector3 pos, Quaternion rot,
                          Transform* parent) { return p.Spawn(name, pos, rot, parent); })
      .Method("Spawn", [](SpawnPool& p, Template* t, Vector3 pos, Quaternion rot) { return p.Spawn(t, pos, rot); })
      .Method("Spawn", [](SpawnPool& p, Template* t, Vector3 pos, Quaternion rot,
                          Transform* parent) { return p.Spawn(t, pos, rot, parent); })
      .Method("Spawn", [](SpawnPool& p, GameObject* g, Vector3 pos, Quaternion rot) { return p.Spawn(g, pos, rot); })
      .Method("Spawn", [](SpawnPool& p, GameObject* g, Vector3 pos, Quaternion rot,
                          Transform* parent) { return p.Spawn(g, pos, rot, parent); })
      .Method("IsSpawned", [](const SpawnPool& p, GameObject* g) { return p.IsSpawned(g); })
      .Method("IsSpawned", [](const SpawnPool& p, Transform* t) { return p.IsSpawned(ObjectOf(t)); })
      .Method("Despawn", [](SpawnPool& p, GameObject* g) { return p.Despawn(g); })
      .Method("Despawn", [](SpawnPool& p, Transform* t) { return p.Despawn(ObjectOf(t)); })
      .Method("DespawnAll", &SpawnPool::DespawnAll);

  // A table of static functions with no instances. Pools is a property, so PoolManager.Pools["fx"]
  // first runs the getter and then indexes its result, while GetPool hands the name to C++.
  Namespace(L, "PoolManager")
      .Static("GetPool", [](const std::string& name) { return PoolManager::GetPool(name); })
      .Static("HasPools", [] { return PoolManager::HasPools(); })
      .StaticProperty("Pools", [] { return PoolManager::Pools(); });
}

}  // namespace lt::bind
