// The physics scene: the collider list, ray casts and the trigger pass (rules in physics.h).
//
// Invariants: a collider is in the list exactly while it is in the scene (scene_slot_ is its
// index); contacts_ holds the pairs in contact, keyed by the two instance ids, each entry
// holding both colliders, and every collider in a contact is in the scene. A collider's
// contact count lets leaving the scene skip the contact scan in the usual case of none.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "engine/assets/template.h"
#include "engine/physics/pointer_events.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/render_types.h"
#include "engine/scene/game_object.h"
#include "engine/scene/layers.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt {

namespace {

using physics::Aabb;

struct Contact {
  Handle<Collider> a, b;  // a has the lower instance id
  unsigned stamp = 0;
  // Whether each side was sent its enter: an exit goes only to a side that had one (a contact
  // can end inside the enter handlers of the pass that began it).
  bool enteredA = false, enteredB = false;
};

struct Scene {
  std::vector<Collider*> colliders;
  std::unordered_map<uint64_t, Contact> contacts;
  std::unordered_map<const Collider*, int> contactCount;
  unsigned stamp = 0;
  bool hitTriggers = false;
};

Scene& S() {
  static Scene s;
  return s;
}

uint64_t PairKey(const Collider* a, const Collider* b) {
  uint32_t x = static_cast<uint32_t>(a->instance_id()), y = static_cast<uint32_t>(b->instance_id());
  if (x > y) std::swap(x, y);
  return (static_cast<uint64_t>(x) << 32) | y;
}

bool ShuttingDown() { return !World::Exists() || World::Current().shuttingDown(); }

// Sends one trigger event to every live component of `self`'s object (which may be on its
// way out: a destroyed object's components are switched off before they go).
void SendTo(GameObject* go, Collider* other, bool enter) {
  Handle<GameObject> keep(go);
  Handle<Collider> keepOther(other);
  const std::vector<Handle<Component>> components = go->components();  // handlers may add or remove
  for (const Handle<Component>& c : components) {
    if (!c || !c->alive()) continue;
    if (enter) {
      detail::CallHandler(c.raw(), "OnTriggerEnter", [&] { c->OnTriggerEnter(other); });
    } else {
      detail::CallHandler(c.raw(), "OnTriggerExit", [&] { c->OnTriggerExit(other); });
    }
  }
}

// The collider's object, then the object of its body when that is another (a parent).
void Send(Collider* self, Collider* other, bool enter) {
  GameObject* go = self->gameObject();
  if (!go) return;
  Rigidbody* body = self->attachedRigidbody();
  Handle<GameObject> bodyObject(body ? body->gameObject() : nullptr);
  SendTo(go, other, enter);
  if (bodyObject.raw() && bodyObject.raw() != go) SendTo(bodyObject.raw(), other, enter);
}

void SendExits(const Contact& c) {
  if (c.enteredA) Send(c.a.raw(), c.b.raw(), false);
  if (c.enteredB) Send(c.b.raw(), c.a.raw(), false);
}

void AddContact(const Contact& c, uint64_t key) {
  Scene& s = S();
  s.contacts.emplace(key, c);
  ++s.contactCount[c.a.raw()];
  ++s.contactCount[c.b.raw()];
}

void DropCount(const Collider* c) {
  auto& counts = S().contactCount;
  auto it = counts.find(c);
  if (it != counts.end() && --it->second <= 0) counts.erase(it);
}

bool UsesTriggers(QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && S().hitTriggers);
}

bool Candidate(const Collider* c, int layerMask, bool triggers) {
  GameObject* go = c->gameObject();
  if (!go) return false;
  int layer = go->layer();
  if (layer < 0 || layer > 31 || !(static_cast<uint32_t>(layerMask) & (1u << layer))) return false;
  return triggers || !c->isTrigger;
}

bool RayMeetsBox(const Ray& ray, const Aabb& box, float maxDistance) {
  if (box.empty()) return false;
  auto inverse = [](float v) { return v == 0 ? INFINITY : 1.0f / v; };
  float t0, t1;
  return physics::RayAabb(ray.origin, {inverse(ray.direction.x), inverse(ray.direction.y), inverse(ray.direction.z)},
                          box, maxDistance, &t0, &t1);
}

}  // namespace

namespace Physics {

bool queriesHitTriggers() { return S().hitTriggers; }
void set_queriesHitTriggers(bool v) { S().hitTriggers = v; }

void AddCollider(Collider* c) {
  if (c->inScene()) return;
  Scene& s = S();
  c->scene_slot_ = s.colliders.size();
  s.colliders.push_back(c);
}

void RemoveCollider(Collider* c) {
  if (!c->inScene()) return;
  Scene& s = S();
  size_t slot = c->scene_slot_;
  s.colliders[slot] = s.colliders.back();
  s.colliders[slot]->scene_slot_ = slot;
  s.colliders.pop_back();
  c->scene_slot_ = Collider::kNoSlot;
  if (!s.contactCount.count(c)) return;
  // Its contacts end now, while both sides still exist.
  std::vector<std::pair<uint64_t, Contact>> ended;
  for (auto it = s.contacts.begin(); it != s.contacts.end();) {
    if (it->second.a.raw() == c || it->second.b.raw() == c) {
      ended.emplace_back(it->first, it->second);
      DropCount(it->second.a.raw());
      DropCount(it->second.b.raw());
      it = s.contacts.erase(it);
    } else {
      ++it;
    }
  }
  if (ShuttingDown()) return;
  std::sort(ended.begin(), ended.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [key, e] : ended) SendExits(e);
}

std::vector<Collider*> Colliders() { return S().colliders; }

size_t TriggerPairCount() { return S().contacts.size(); }

bool Raycast(const Ray& rayIn, RaycastHit* hit, float maxDistance, int layerMask, QueryTriggerInteraction q) {
  Ray ray(rayIn.origin, rayIn.direction);
  if (ray.direction.sqrMagnitude() == 0 || !(maxDistance >= 0)) return false;
  bool triggers = UsesTriggers(q);
  bool found = false;
  float best = maxDistance;
  RaycastHit h;
  for (Collider* c : S().colliders) {
    if (!Candidate(c, layerMask, triggers) || !RayMeetsBox(ray, c->WorldBounds(), best)) continue;
    if (c->RaycastShape(ray, best, &h) && (!found || h.distance < best)) {
      best = h.distance;
      found = true;
      if (hit) *hit = h;
    }
  }
  return found;
}

std::vector<RaycastHit> RaycastAll(const Ray& rayIn, float maxDistance, int layerMask, QueryTriggerInteraction q) {
  std::vector<RaycastHit> out;
  Ray ray(rayIn.origin, rayIn.direction);
  if (ray.direction.sqrMagnitude() == 0 || !(maxDistance >= 0)) return out;
  bool triggers = UsesTriggers(q);
  RaycastHit h;
  for (Collider* c : S().colliders) {
    if (!Candidate(c, layerMask, triggers) || !RayMeetsBox(ray, c->WorldBounds(), maxDistance)) continue;
    if (c->RaycastShape(ray, maxDistance, &h)) out.push_back(h);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
  return out;
}

std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask, QueryTriggerInteraction q) {
  std::vector<Collider*> out;
  if (!(radius >= 0) || !std::isfinite(center.x + center.y + center.z)) return out;
  bool triggers = UsesTriggers(q);
  physics::Sphere sphere{center, radius};
  Aabb box;
  box.Add(center - Vector3(radius, radius, radius));
  box.Add(center + Vector3(radius, radius, radius));
  for (Collider* c : S().colliders)
    if (Candidate(c, layerMask, triggers) && c->WorldBounds().Overlaps(box) && c->OverlapsSphere(sphere))
      out.push_back(c);
  return out;
}

void UpdateTriggers() {
  Scene& s = S();
  // Scratch lists kept between passes (frame thread only), so a pass allocates nothing once the
  // scene's size has been seen; they are only used before any event is sent.
  struct Entry {
    Collider* c;
    Aabb box;
    Rigidbody* body;
    bool trigger;
  };
  struct Item {
    int32_t x, y, z;
    uint32_t entry;
  };
  static std::vector<Entry> entries;
  static std::vector<float> extents;
  static std::vector<Item> items, grouped;
  static std::vector<uint32_t> oversize, starts, fill;
  entries.clear();
  // Without a trigger in the scene and no contact to end, there is nothing to do (and no box
  // is computed): scenes of plain colliders cost one flag test per collider.
  if (s.contacts.empty() &&
      std::none_of(s.colliders.begin(), s.colliders.end(), [](const Collider* c) { return c->isTrigger; }))
    return;
  bool anyTrigger = false;
  for (Collider* c : s.colliders) {
    Aabb box = c->WorldBounds();
    if (box.empty() || !std::isfinite(box.min.x + box.min.y + box.min.z + box.max.x + box.max.y + box.max.z)) continue;
    entries.push_back({c, box, c->attachedRigidbody(), c->isTrigger});
    anyTrigger |= c->isTrigger;
  }
  const unsigned stamp = ++s.stamp;
  std::vector<std::pair<uint64_t, Contact>> entered;

  auto consider = [&](const Entry& x, const Entry& y) {
    if (!(x.trigger || y.trigger) || !(x.body || y.body) || (x.body && x.body == y.body)) return;
    if (x.c->gameObject() == y.c->gameObject() && !x.body && !y.body) return;
    if (!x.box.Overlaps(y.box) || !x.c->Overlaps(*y.c)) return;
    uint64_t key = PairKey(x.c, y.c);
    auto it = s.contacts.find(key);
    if (it != s.contacts.end()) {
      it->second.stamp = stamp;
      return;
    }
    Contact c;
    bool xFirst = x.c->instance_id() < y.c->instance_id();
    c.a = Handle<Collider>(xFirst ? x.c : y.c);
    c.b = Handle<Collider>(xFirst ? y.c : x.c);
    c.stamp = stamp;
    entered.emplace_back(key, c);
  };

  if (anyTrigger && entries.size() > 1) {
    // The cell size: twice the median of the boxes' largest extents, so a typical collider
    // covers one to eight cells.
    extents.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Vector3 d = entries[i].box.size();
      extents[i] = std::max({d.x, d.y, d.z});
    }
    std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
    float cell = std::max(2 * extents[extents.size() / 2], 1e-3f);
    const float inv = 1.0f / cell;
    auto cellOf = [inv](float v) {
      float c = std::floor(v * inv);
      return static_cast<int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
    };
    items.clear();
    oversize.clear();
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const Aabb& b = entries[i].box;
      int32_t x0 = cellOf(b.min.x), x1 = cellOf(b.max.x), y0 = cellOf(b.min.y), y1 = cellOf(b.max.y),
              z0 = cellOf(b.min.z), z1 = cellOf(b.max.z);
      double cells = (double(x1) - x0 + 1) * (double(y1) - y0 + 1) * (double(z1) - z0 + 1);
      if (cells > kMaxCells) {
        oversize.push_back(i);
        continue;
      }
      for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
          for (int32_t z = z0; z <= z1; ++z) items.push_back({x, y, z, i});
    }
    // Items grouped by a hash of their cell with a counting sort (linear in the items). A
    // bucket may hold several cells; a pair is tested only when both items are in the cell
    // that holds the lower corner of the boxes' overlap, so each pair is tested once.
    size_t buckets = 16;
    while (buckets < items.size()) buckets <<= 1;
    auto bucketOf = [mask = buckets - 1](const Item& it) {
      uint32_t h = static_cast<uint32_t>(it.x) * 73856093u ^ static_cast<uint32_t>(it.y) * 19349663u ^
                   static_cast<uint32_t>(it.z) * 83492791u;
      return (h ^ (h >> 15)) & mask;
    };
    starts.assign(buckets + 1, 0);
    for (const Item& it : items) ++starts[bucketOf(it) + 1];
    for (size_t b = 0; b < buckets; ++b) starts[b + 1] += starts[b];
    grouped.resize(items.size());
    fill.assign(starts.begin(), starts.end() - 1);
    for (const Item& it : items) grouped[fill[bucketOf(it)]++] = it;
    for (size_t b = 0; b < buckets; ++b) {
      for (uint32_t i = starts[b]; i < starts[b + 1]; ++i)
        for (uint32_t j = i + 1; j < starts[b + 1]; ++j) {
          const Item &p = grouped[i], &q = grouped[j];
          if (p.x != q.x || p.y != q.y || p.z != q.z) continue;
          const Entry& x = entries[p.entry];
          const Entry& y = entries[q.entry];
          if (cellOf(std::max(x.box.min.x, y.box.min.x)) != p.x || cellOf(std::max(x.box.min.y, y.box.min.y)) != p.y ||
              cellOf(std::max(x.box.min.z, y.box.min.z)) != p.z)
            continue;
          consider(x, y);
        }
    }
    for (size_t k = 0; k < oversize.size(); ++k) {
      uint32_t o = oversize[k];
      for (uint32_t i = 0; i < entries.size(); ++i) {
        if (i == o) continue;
        bool otherOversize = std::binary_search(oversize.begin(), oversize.end(), i);
        if (otherOversize && i < o) continue;  // that pair is tested from the other side
        consider(entries[o], entries[i]);
      }
    }
  }

  // Contacts not seen this pass end; the new ones begin.
  // Events go out in the order of the pairs' ids, so a run repeats exactly.
  std::vector<std::pair<uint64_t, Contact>> exited;
  for (auto it = s.contacts.begin(); it != s.contacts.end();) {
    if (it->second.stamp != stamp) {
      exited.emplace_back(it->first, it->second);
      DropCount(it->second.a.raw());
      DropCount(it->second.b.raw());
      it = s.contacts.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [key, c] : entered) AddContact(c, key);
  std::sort(entered.begin(), entered.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

  std::sort(exited.begin(), exited.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [key, e] : exited) SendExits(e);
  for (const auto& [key, c] : entered) {
    // A handler before this one may have ended the contact already (a collider left the scene).
    auto live = [&, key = key, &c = c]() -> Contact* {
      auto it = s.contacts.find(key);
      if (it == s.contacts.end() || it->second.a.raw() != c.a.raw() || it->second.b.raw() != c.b.raw()) return nullptr;
      return &it->second;
    };
    if (Contact* now = live()) {
      now->enteredA = true;
      Send(c.a.raw(), c.b.raw(), true);
    }
    if (Contact* now = live()) {
      now->enteredB = true;
      Send(c.b.raw(), c.a.raw(), true);
    }
  }
}

}  // namespace Physics

namespace LayerMask {
int GetMask(const std::vector<std::string>& names) {
  uint32_t mask = 0;
  for (const std::string& n : names) {
    int layer = NameToLayer(n);
    if (layer >= 0) mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}
}  // namespace LayerMask

void RegisterPhysicsTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterRenderTypes();  // Mesh, which mesh colliders take, and the scene types under it
  TypeBuilder<Collider>("Collider", Behaviour::StaticType).Field("isTrigger", &Collider::isTrigger);
  TypeBuilder<BoxCollider>("BoxCollider", Collider::StaticType)
      .Factory()
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
  TypeBuilder<SphereCollider>("SphereCollider", Collider::StaticType)
      .Factory()
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  TypeBuilder<CapsuleCollider>("CapsuleCollider", Collider::StaticType)
      .Factory()
      .Field("center", &CapsuleCollider::center)
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
  TypeBuilder<MeshCollider>("MeshCollider", Collider::StaticType).Factory();
  AddAssetSlot(MeshCollider::StaticType,
               {"sharedMesh", Mesh::StaticType,
                [](const Component& c) { return Handle<Asset>(static_cast<const MeshCollider&>(c).sharedMesh()); },
                [](Component& c, Handle<Asset> a) {
                  static_cast<MeshCollider&>(c).set_sharedMesh(Handle<Mesh>(static_cast<Mesh*>(a.get())));
                }});
  TypeBuilder<Rigidbody>("Rigidbody", Component::StaticType)
      .Factory()
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("mass", &Rigidbody::mass)
      .Field("collisionDetectionMode", &Rigidbody::collisionDetectionMode);
  World::SetFrameSystem(&Physics::UpdateTriggers);
  World::SetFrameSystem(&Physics::UpdatePointerEvents);
}

}  // namespace lt
