/*
 * Keeps reusable instances of templates and a process-wide registry that finds pools by name. Each
 * template, either an asset or a scene object, becomes one Source with a queue of idle instances.
 * Spawning takes the oldest idle instance or creates one, records it in out_, activates it and
 * sends OnSpawned; despawning undoes this in turn and puts it at the back of its Source's queue.
 * Instances and pools are held through handles, since either may be destroyed from outside, so
 * lookups test the handle before using an entry.
 */
#include "engine/pool/spawn_pool.h"

#include <stdexcept>

#include "engine/assets/asset.h"
#include "engine/core/log.h"
#include "engine/scene/transform.h"

namespace lt {

// ---- PoolManager ------------------------------------------------------------------------------

namespace {

std::map<std::string, Handle<SpawnPool>>& Registry() {
  static auto* pools = new std::map<std::string, Handle<SpawnPool>>();  // outlives static teardown
  return *pools;
}

// Empty until SetEventForwarder installs one; SendEvent then skips components that are not
// IPoolListener.
PoolManager::EventForwarder& Forwarder() {
  static auto* f = new PoolManager::EventForwarder();
  return *f;
}

}  // namespace

SpawnPool* PoolManager::GetPool(const std::string& name) {
  auto& reg = Registry();
  auto it = reg.find(name);
  return it == reg.end() ? nullptr : it->second.get();
}

bool PoolManager::HasPools() {
  // The map can still hold handles to destroyed pools, so a non-empty map does not prove that a
  // pool exists.
  for (const auto& [name, pool] : Registry())
    if (pool) return true;
  return false;
}

std::map<std::string, SpawnPool*> PoolManager::Pools() {
  std::map<std::string, SpawnPool*> out;
  for (const auto& [name, pool] : Registry())
    if (pool) out[name] = pool.get();
  return out;
}

void PoolManager::SetEventForwarder(EventForwarder forwarder) { Forwarder() = std::move(forwarder); }

// The first live pool keeps a contested name and the newcomer is refused. An entry whose pool is
// gone, or that already belongs to this pool, is simply overwritten.
bool PoolManager::Add(SpawnPool* pool) {
  auto& reg = Registry();
  const std::string name = pool->registeredName();
  auto it = reg.find(name);
  if (it != reg.end() && it->second && it->second.get() != pool) {
    Debug::LogError("PoolManager: a pool named \"" + name + "\" exists already; the pool on \"" +
                    (pool->gameObject() ? pool->gameObject()->name() : std::string()) + "\" is not registered");
    return false;
  }
  reg[name] = Handle<SpawnPool>(pool);
  return true;
}

// Matches by pointer, not by name, because set_poolName has already changed the name when it gets
// here. Entries of destroyed pools are swept out along the way.
void PoolManager::Remove(SpawnPool* pool) {
  auto& reg = Registry();
  for (auto it = reg.begin(); it != reg.end();) {
    if (it->second.raw() == pool || !it->second)
      it = reg.erase(it);
    else
      ++it;
  }
}

void PoolManager::SendEvent(GameObject* instance, bool spawned) {
  const char* event = spawned ? "OnSpawned" : "OnDespawned";
  // Handles: a handler may destroy components of the instance.
  std::vector<Handle<Component>> comps;
  // The list is fixed before any handler runs, so components added by a handler get no event, and
  // those destroyed by one are skipped below.
  for (GameObject* g : instance->Subtree(true))
    for (const Handle<Component>& c : g->components())
      if (c && !dynamic_cast<Transform*>(c.raw())) comps.push_back(c);
  for (const Handle<Component>& h : comps) {
    Component* c = h.get();
    if (!c) continue;
    // A listener is called directly and never reaches the forwarder, so no component gets the
    // event twice.
    if (auto* l = dynamic_cast<IPoolListener*>(c)) {
      detail::CallHandler(c, event, [&] { spawned ? l->OnSpawned() : l->OnDespawned(); });
    } else if (Forwarder()) {
      detail::CallHandler(c, event, [&] { Forwarder()(c, event); });
    }
  }
}

// ---- SpawnPool --------------------------------------------------------------------------------

std::string SpawnPool::registeredName() const {
  if (!pool_name_.empty()) return pool_name_;
  return gameObject() ? gameObject()->name() : std::string();
}

// Before Awake this only stores the name, and Awake registers it. Afterwards the old name is given
// up first; if another live pool holds the new one, this pool stays unregistered.
void SpawnPool::set_poolName(std::string name) {
  pool_name_ = std::move(name);
  if (!awoken() || !alive()) return;
  Unregister();
  if (PoolManager::Add(this)) registered_as_ = registeredName();
}

// registered_as_ is non-empty only while registered, so OnDestroy and OnObjectDestroyed can both
// call this and the second call does nothing.
void SpawnPool::Unregister() {
  if (registered_as_.empty()) return;
  PoolManager::Remove(this);
  registered_as_.clear();
}

void SpawnPool::Awake() {
  // The children present now are the pool's templates.
  std::vector<Handle<GameObject>> children;
  // Collected as handles first, so that adding templates does not disturb the walk over the
  // children. A child whose name is already taken by another is refused and stays as it was.
  for (Transform* t : transform()->children()) children.emplace_back(t->gameObject());
  for (const Handle<GameObject>& c : children)
    if (c) AddTemplate(c.get());
  if (PoolManager::Add(this)) registered_as_ = registeredName();
}

void SpawnPool::OnDestroy() { Unregister(); }

void SpawnPool::OnObjectDestroyed() {
  Unregister();
  Behaviour::OnObjectDestroyed();
}

SpawnPool::Source* SpawnPool::SourceNamed(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

// Finds or creates the Source for a template; exactly one of tpl and prefab is set. The object's
// identity comes first: adding the same object again returns its existing Source and ignores the
// new name. A different object under a used name is refused.
SpawnPool::Source* SpawnPool::Adopt(const std::string& name, Handle<Template> tpl, Handle<GameObject> prefab) {
  const Object* key = tpl ? static_cast<const Object*>(tpl.raw()) : prefab.raw();
  if (auto it = by_object_.find(key); it != by_object_.end()) return it->second;
  if (SourceNamed(name)) {
    Debug::LogError("SpawnPool " + registeredName() + ": a different template named \"" + name + "\" is there already");
    return nullptr;
  }
  auto src = std::make_unique<Source>();
  src->name = name;
  src->tpl = std::move(tpl);
  src->prefab = std::move(prefab);
  Source* s = src.get();
  // Sources sit behind unique_ptr so that the raw pointers in by_name_, by_object_ and out_ stay
  // valid when the vector grows.
  sources_.push_back(std::move(src));
  by_name_[name] = s;
  by_object_[key] = s;
  return s;
}

bool SpawnPool::AddTemplate(Template* tpl) { return tpl && AddTemplate(tpl, tpl->name()); }

bool SpawnPool::AddTemplate(Template* tpl, const std::string& name) {
  if (!tpl || !tpl->alive()) return false;
  if (tpl->isScene()) {
    Debug::LogError("SpawnPool " + registeredName() + ": \"" + tpl->name() + "\" is a scene, not a template");
    return false;
  }
  return Adopt(name, Handle<Template>(tpl), nullptr) != nullptr;
}

bool SpawnPool::AddTemplate(GameObject* prefab) {
  if (!prefab || !prefab->alive()) return false;
  // Moving such an object under the pool would make the hierarchy a loop.
  if (transform()->IsChildOf(prefab->transform())) {  // itself or an object above the pool
    Debug::LogError("SpawnPool " + registeredName() + ": \"" + prefab->name() +
                    "\" holds the pool and cannot be its template");
    return false;
  }
  Source* s = Adopt(prefab->name(), nullptr, Handle<GameObject>(prefab));
  if (!s) return false;
  // The pool keeps its templates: inactive, so that nothing on them runs, and under its object.
  prefab->SetActive(false);
  // Children adopted by Awake are in place already, so only outside objects move.
  if (prefab->transform()->parent() != transform()) prefab->transform()->SetParent(transform(), false);
  return true;
}

bool SpawnPool::HasTemplate(const std::string& name) const { return SourceNamed(name) != nullptr; }

std::vector<std::string> SpawnPool::TemplateNames() const {
  std::vector<std::string> out;
  for (const auto& s : sources_) out.push_back(s->name);
  return out;
}

// Common path of all Spawn overloads. Null pos and rot mean the template's own local pose, and a
// null parent means the pool's object. Returns null if no instance could be made or a handler
// destroyed it.
Transform* SpawnPool::SpawnFrom(Source& src, const Vector3* pos, const Quaternion* rot, Transform* parent) {
  Transform* under = parent ? parent : transform();
  Handle<GameObject> inst;
  // The oldest idle instance that still exists.
  while (!src.idle.empty() && !inst) {
    inst = src.idle.front();
    src.idle.erase(src.idle.begin());
  }
  if (inst) {
    inst->transform()->SetParent(under, true);
  } else {
    // A failed instantiation is logged and turned into null, so callers of Spawn need not catch
    // it.
    try {
      if (src.tpl)
        inst = InstantiateOrThrow(*src.tpl, under);
      else if (src.prefab)
        inst = CloneOrThrow(src.prefab.get(), under);
    } catch (const std::exception& e) {
      Debug::LogError("SpawnPool " + registeredName() + ": cannot spawn \"" + src.name + "\": " + e.what());
      return nullptr;
    }
    // Neither branch above ran because the template's handle is empty.
    if (!inst) {
      Debug::LogError("SpawnPool " + registeredName() + ": the template \"" + src.name + "\" is gone");
      return nullptr;
    }
  }
  Transform* t = inst->transform();
  // The given pose is in world space. Without one the local pose is set again, as a reused
  // instance would otherwise keep the pose it had when despawned.
  if (pos && rot) {
    t->set_position(*pos);
    t->set_rotation(*rot);
  } else if (src.tpl) {
    t->set_localPosition(src.tpl->root().position);
    t->set_localRotation(src.tpl->root().rotation);
  } else {
    t->set_localPosition(src.prefab->transform()->localPosition());
    t->set_localRotation(src.prefab->transform()->localRotation());
  }
  // Recorded before activation and the event, so code they run already sees the instance as
  // spawned and may despawn it.
  out_[inst.raw()] = Out{inst, &src};
  inst->SetActive(true);
  PoolManager::SendEvent(inst.raw(), true);
  return inst ? inst->transform() : nullptr;
}

Transform* SpawnPool::Spawn(const std::string& name) {
  Source* s = SourceNamed(name);
  if (!s) {
    Debug::LogError("SpawnPool " + registeredName() + ": no template named \"" + name + "\"");
    return nullptr;
  }
  return SpawnFrom(*s, nullptr, nullptr, nullptr);
}

Transform* SpawnPool::Spawn(const std::string& name, Vector3 pos, Quaternion rot, Transform* parent) {
  Source* s = SourceNamed(name);
  if (!s) {
    Debug::LogError("SpawnPool " + registeredName() + ": no template named \"" + name + "\"");
    return nullptr;
  }
  return SpawnFrom(*s, &pos, &rot, parent);
}

Transform* SpawnPool::Spawn(Template* tpl) {
  // AddTemplate also succeeds for a template adopted earlier, so at() below finds its Source. It
  // fails when another object holds the template's name.
  if (!tpl || !tpl->alive() || !AddTemplate(tpl)) return nullptr;
  return SpawnFrom(*by_object_.at(tpl), nullptr, nullptr, nullptr);
}

Transform* SpawnPool::Spawn(Template* tpl, Vector3 pos, Quaternion rot, Transform* parent) {
  if (!tpl || !tpl->alive() || !AddTemplate(tpl)) return nullptr;
  return SpawnFrom(*by_object_.at(tpl), &pos, &rot, parent);
}

Transform* SpawnPool::Spawn(GameObject* prefab, Vector3 pos, Quaternion rot, Transform* parent) {
  if (!prefab || !prefab->alive()) return nullptr;
  // Looked up first because AddTemplate deactivates and reparents the prefab, which is needed only
  // on first use.
  auto it = by_object_.find(prefab);
  if (it == by_object_.end()) {
    if (!AddTemplate(prefab)) return nullptr;
    it = by_object_.find(prefab);
  }
  return SpawnFrom(*it->second, &pos, &rot, parent);
}

bool SpawnPool::IsSpawned(const GameObject* instance) const {
  if (!instance) return false;
  auto it = out_.find(instance);
  // The key alone is not enough: an instance destroyed from outside leaves its entry behind until
  // Count, Despawn or DespawnAll clears it.
  return it != out_.end() && it->second.obj;
}

bool SpawnPool::Despawn(GameObject* instance) {
  auto it = instance ? out_.find(instance) : out_.end();
  if (it == out_.end() || !it->second.obj) {
    if (it != out_.end()) out_.erase(it);
    Debug::LogWarning("SpawnPool " + registeredName() + ": \"" + (instance ? instance->name() : std::string("null")) +
                      "\" was not spawned by this pool");
    return false;
  }
  Out out = it->second;
  // Removed before the event, so a handler that despawns the same instance again gets the warning
  // and false, not a second round of events.
  out_.erase(it);
  PoolManager::SendEvent(instance, false);
  // A destroyed instance still counts as despawned but does not join the idle queue.
  if (!out.obj) return true;  // a handler destroyed it
  instance->SetActive(false);
  // While the pool itself is going away there is no object to move the instance under.
  if (alive() && gameObject()) instance->transform()->SetParent(transform(), true);
  out.src->idle.push_back(out.obj);
  return true;
}

void SpawnPool::DespawnAll() {
  // Despawn erases from out_ and its handlers may change it further, so the loop runs over a copy.
  std::vector<Handle<GameObject>> all;
  for (auto& [k, o] : out_) all.push_back(o.obj);
  for (const Handle<GameObject>& g : all)
    if (g) Despawn(g.get());
  out_.clear();
}

int SpawnPool::Count() const {
  // Counting also prunes entries of destroyed instances, so this const method changes out_ and
  // must not be called while iterating over it.
  for (auto it = out_.begin(); it != out_.end();) {
    if (!it->second.obj)
      it = out_.erase(it);
    else
      ++it;
  }
  return static_cast<int>(out_.size());
}

int SpawnPool::IdleCount(const std::string& name) const {
  Source* s = SourceNamed(name);
  if (!s) return 0;
  int n = 0;
  // Destroyed instances stay in the queue until SpawnFrom reaches them, so its size could be too
  // high. An unknown name gives 0, the same as a template with nothing idle.
  for (const Handle<GameObject>& g : s->idle) n += g ? 1 : 0;
  return n;
}

void SpawnPool::Register() {
  TypeBuilder<SpawnPool> b("SpawnPool", Behaviour::StaticType);
  b.Factory();
  FieldInfo f;
  f.name = "poolName";
  f.kind = FieldKind::String;
  f.get = [](const Object& o) { return FieldValue(static_cast<const SpawnPool&>(o).poolName()); };
  // Goes through set_poolName so that a change made after Awake also updates the registry.
  f.set = [](Object& o, const FieldValue& v) { static_cast<SpawnPool&>(o).set_poolName(FieldAsString(v, "poolName")); };
  const_cast<TypeInfo&>(b.info()).fields.push_back(std::move(f));
}

void RegisterPoolTypes() {
  static bool done = false;
  // Register appends to the type's field list, so repeated calls must stop here.
  if (done) return;
  done = true;
  RegisterComponentTypes();
  RegisterAssetTypes();
  SpawnPool::Register();
}

}  // namespace lt
