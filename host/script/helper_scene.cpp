/*
 * Scene-graph helpers: finding children by name, creating, attaching and destroying objects,
 * reading and writing transforms, firing UI handlers and writing durations to labels. Name
 * searches share one subtree walk, and both InstantiateChild overloads share one placement step.
 * Missing objects are handled in two ways: operations that go through Require or TransformOf throw
 * an error naming the argument, while those that test Exists themselves return null or do nothing.
 * Keep each operation's choice when changing it, as callers see the difference.
 */
#include "host/script/helper_scene.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/assets/template.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lt {
namespace {

bool Exists(const Object* o) { return o && o->alive(); }

void Require(const Object* o, const char* what) {
  if (!Exists(o)) throw std::invalid_argument(std::string(what) + " is missing");
}

Transform* TransformOf(GameObject* go, const char* what) {
  Require(go, what);
  return go->transform();
}

// The name must match exactly, case included; a transform without a game object never matches.
bool NamedAs(const Transform* t, std::string_view name) { return t->gameObject() && t->gameObject()->name() == name; }

// Pre-order walk of `t`'s subtree (t first, children in order) until `visit` says stop.
template <class F>
void WalkSubtree(Transform* t, F&& visit) {
  // An explicit stack replaces recursion, so a deep hierarchy does not use up the call stack.
  // Children are pushed last to first: for children A and B, A is popped first and its whole
  // subtree is visited before B. A false from visit ends the entire walk, not just the current
  // branch.
  std::vector<Transform*> stack{t};
  while (!stack.empty()) {
    Transform* cur = stack.back();
    stack.pop_back();
    if (!visit(cur)) return;
    const std::vector<Transform*>& kids = cur->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

// Looks the child up with the transform's own Find, not WalkSubtree. A missing trans throws, but a
// missing child or a child without a W gives null.
template <class W>
W* WidgetAt(Transform* trans, const std::string& childName) {
  Require(trans, "trans");
  Transform* child = trans->Find(childName);
  if (!Exists(child) || !child->gameObject()) return nullptr;
  return child->gameObject()->GetComponent<W>();
}

// The toolkit's placement of a new child.
void PlaceAsChild(GameObject* parent, GameObject* child) {
  // The values are local, so the child must already be under its parent when this runs; it then
  // sits exactly on the parent's origin. Without a live parent the layer is left alone.
  Transform* t = child->transform();
  t->set_localPosition(Vector3::zero());
  t->set_localRotation(Quaternion::identity());
  t->set_localScale(Vector3::one());
  if (Exists(parent)) child->set_layer(parent->layer());
}

void DestroyChildrenOf(Transform* t) {
  // A copy: the list is not changed by deferred destruction, but a destroyed child's handler
  // could re-parent others while we walk.
  const std::vector<Transform*> kids = t->children();
  // Goes from last to first and tests each entry again, because destroying one child may already
  // have ended another one in the copy.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Exists(*it) && (*it)->gameObject()) Destroy((*it)->gameObject());
}

}  // namespace

Component* HelperScene::MainComponent() {
  GameObject* go = GameObject::FindWithTag("Main");
  return Exists(go) ? go->GetComponent("Main") : nullptr;
}

// The search includes t itself and goes depth first, so a match deep under the first child wins
// over a direct second child of the same name. Null when nothing matches.
Transform* HelperScene::GetChild(Transform* t, std::string_view name) {
  Require(t, "transform");
  Transform* found = nullptr;
  WalkSubtree(t, [&](Transform* cur) {
    if (!NamedAs(cur, name)) return true;
    found = cur;
    return false;
  });
  return found;
}

// Matches are appended in walk order, t included; out is not cleared, so earlier contents stay.
void HelperScene::GetChildren(Transform* t, std::string_view name, std::vector<Transform*>& out) {
  Require(t, "transform");
  WalkSubtree(t, [&](Transform* cur) {
    if (NamedAs(cur, name)) out.push_back(cur);
    return true;
  });
}

// Unlike GetChild, a missing object gives null here instead of an error.
Transform* HelperScene::GetChildByName(GameObject* go, std::string_view childName) {
  return Exists(go) ? GetChild(go->transform(), childName) : nullptr;
}

Transform* HelperScene::GetTransChildByName(Transform* trans, std::string_view childName) {
  return Exists(trans) ? GetChild(trans, childName) : nullptr;
}

UIProgressBar* HelperScene::FindChildAndGetUIProgressBar(Transform* trans, const std::string& childName) {
  return WidgetAt<UIProgressBar>(trans, childName);
}
UILabel* HelperScene::FindChildAndGetUILabel(Transform* trans, const std::string& childName) {
  return WidgetAt<UILabel>(trans, childName);
}
UISprite* HelperScene::FindChildAndGetUISprite(Transform* trans, const std::string& childName) {
  return WidgetAt<UISprite>(trans, childName);
}

GameObject* HelperScene::InstantiateChild(GameObject* parent, const Template& tpl) {
  // Built under the parent directly, so that nothing of it wakes in a place it is not kept.
  Handle<GameObject> go = Instantiate(tpl, Exists(parent) ? parent->transform() : nullptr);
  // Instantiation can leave an empty handle, which must be caught before PlaceAsChild dereferences
  // the object.
  if (!go) return nullptr;
  PlaceAsChild(parent, go.get());
  return go.get();
}

// The original is required, but the parent is optional: without one the copy is created with no
// parent transform.
GameObject* HelperScene::InstantiateChild(GameObject* parent, GameObject* original) {
  Require(original, "template");
  Handle<GameObject> go = Instantiate(original, Exists(parent) ? parent->transform() : nullptr);
  if (!go) return nullptr;
  PlaceAsChild(parent, go.get());
  return go.get();
}

// With add false this is a pure lookup; with add true an existing component is still preferred, so
// no second one is added.
Component* HelperScene::ChildComponent(GameObject* instance, const TypeInfo* type, bool add) {
  if (!Exists(instance) || !type) return nullptr;
  Component* c = instance->GetComponent(type);
  if (!c && add) c = instance->AddComponent(type);
  return c;
}

void HelperScene::AddChild(GameObject* parent, GameObject* go) {
  if (!Exists(parent) || !Exists(go)) return;
  UITools::AddChild(parent, go);
}

void HelperScene::AttackBone(Transform* p, Transform* c) {
  Require(p, "p");
  Require(c, "c");
  // Parenting comes first so that the resets below are relative to p, leaving c aligned with it.
  c->SetParent(p, false);
  c->set_localPosition(Vector3::zero());
  c->set_localRotation(Quaternion::identity());
  c->set_localScale(Vector3::one());
}

void HelperScene::DestroyObjAllChild(GameObject* obj) {
  if (Exists(obj)) DestroyChildrenOf(obj->transform());
}

void HelperScene::DestroyTransAllChild(Transform* trans) {
  if (Exists(trans)) DestroyChildrenOf(trans);
}

Vector3 HelperScene::GetObjectPosition(GameObject* obj, bool isLocal) {
  Transform* t = TransformOf(obj, "obj");
  return isLocal ? t->localPosition() : t->position();
}

void HelperScene::SetObjectPosition(GameObject* obj, Vector3 pos, bool isLocal) {
  Transform* t = TransformOf(obj, "obj");
  if (isLocal)
    t->set_localPosition(pos);
  else
    t->set_position(pos);
}

Quaternion HelperScene::GetObjectRotation(GameObject* obj, bool isLocal) {
  Transform* t = TransformOf(obj, "obj");
  return isLocal ? t->localRotation() : t->rotation();
}

void HelperScene::SetObjectRotation(GameObject* obj, Quaternion rot, bool isLocal) {
  Transform* t = TransformOf(obj, "obj");
  if (isLocal)
    t->set_localRotation(rot);
  else
    t->set_rotation(rot);
}

// Only x is reported, which stands for the whole scale when it is uniform, as SetObjectScale makes
// it; a scale of (2, 3, 4) reads as 2.
float HelperScene::GetObjectScale(GameObject* obj, bool isLocal) {
  Transform* t = TransformOf(obj, "obj");
  return isLocal ? t->localScale().x : t->lossyScale().x;
}

void HelperScene::SetObjectScale(GameObject* obj, float fScale) {
  TransformOf(obj, "obj")->set_localScale(Vector3(fScale, fScale, fScale));
}

// Each slot is optional: missing objects are skipped and the others still get the world rotation.
void HelperScene::MultiSetRotation(Quaternion rot, GameObject* obj1, GameObject* obj2, GameObject* obj3,
                                   GameObject* obj4) {
  for (GameObject* go : {obj1, obj2, obj3, obj4})
    if (Exists(go)) go->transform()->set_rotation(rot);
}

// A minDistance of 4 leaves the target alone within 2 units of the source, and zero or less turns
// the test off. The distance is measured to the source itself, not to source plus offset: with an
// offset 3 long, a placed target is at squared distance 9 and is set again on the next call.
void HelperScene::SetObjectPositionOffset(GameObject* tarObj, Transform* srcTrans, Vector3 offset, float minDistance) {
  if (!Exists(tarObj) || !Exists(srcTrans)) return;
  Transform* tar = tarObj->transform();
  const Vector3 src = srcTrans->position();
  // The squared distance is compared with minDistance as given (not squared): callers pass
  // values tuned against exactly this test.
  if (minDistance > 0 && (tar->position() - src).sqrMagnitude() <= minDistance) return;
  tar->set_position(src + offset);
}

void HelperScene::FlatLookat(Transform* src, Transform* tar) {
  if (!Exists(src) || !Exists(tar)) return;
  src->LookAt(tar);
  // LookAt may also pitch and roll src; keeping only the local yaw leaves it level relative to its
  // parent.
  const Vector3 e = src->localEulerAngles();
  src->set_localEulerAngles(Vector3(0, e.y, 0));
}

void HelperScene::InvokeClickEvent(GameObject* obj) {
  UIEventListener* l = Exists(obj) ? UIEventListener::Find(obj) : nullptr;
  if (!l) {
    Debug::LogWarning("Helper.InvokeClickEvent: the object has no UIEventListener");
    return;
  }
  // A listener with no click handler is valid and is passed over without a warning.
  if (l->onClick) l->onClick(obj);
}

void HelperScene::InvokePressEvent(GameObject* obj, bool state) {
  UIEventListener* l = Exists(obj) ? UIEventListener::Find(obj) : nullptr;
  if (!l) {
    Debug::LogWarning("Helper.InvokePressEvent: the object has no UIEventListener");
    return;
  }
  if (l->onPress) l->onPress(obj, state);
}

std::string HelperScene::DurationText(double seconds) {
  constexpr int64_t kTicksPerMs = 10000;
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kMaxMs = INT64_MAX / kTicksPerMs;
  if (std::isnan(seconds)) throw std::invalid_argument("the time is not a number");
  // Rounded half away from zero to whole milliseconds.
  const double ms = seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5);
  // Must precede the cast, as converting an out-of-range double to an integer is undefined. The
  // limit also keeps the multiplication by kTicksPerMs from overflowing, and infinities are
  // rejected here too.
  if (!(ms < static_cast<double>(kMaxMs)) || !(ms > -static_cast<double>(kMaxMs)))
    throw std::invalid_argument("the time " + std::to_string(seconds) + " s is too long for a duration");
  // The cast truncates towards zero, completing the rounding: -0.0004 s becomes -0.9 and then 0,
  // so it prints without a minus sign.
  const int64_t ticks = static_cast<int64_t>(ms) * kTicksPerMs;
  const bool negative = ticks < 0;
  const uint64_t t = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
  const uint64_t totalSeconds = t / kTicksPerSecond;
  const uint64_t fraction = t % kTicksPerSecond;
  const uint64_t days = totalSeconds / 86400;
  const unsigned hours = static_cast<unsigned>(totalSeconds / 3600 % 24);
  const unsigned minutes = static_cast<unsigned>(totalSeconds / 60 % 60);
  const unsigned secs = static_cast<unsigned>(totalSeconds % 60);
  std::string out = negative ? "-" : "";
  char buf[64];
  if (days != 0) {
    std::snprintf(buf, sizeof buf, "%" PRIu64 ".", days);
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours, minutes, secs);
  out += buf;
  if (fraction != 0) {
    // Padding to seven digits keeps the place value: 0.05 s is 500000 ticks and prints as
    // ".0500000".
    std::snprintf(buf, sizeof buf, ".%07" PRIu64, fraction);
    out += buf;
  }
  return out;
}

void HelperScene::SetTimeText(UILabel* label, double fTime, std::string_view prefix, std::string_view suffix) {
  Require(label, "label");
  std::string text(prefix);
  text += DurationText(fTime);
  text += suffix;
  // Assigned last, so if DurationText throws, the label keeps its old text.
  label->text = std::move(text);
}

}  // namespace lt
