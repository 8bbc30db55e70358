// Helper's scene operations: finding, parenting, destroying, placing and turning scene
// objects, the UI hooks and the duration text. They join the scripts' `Helper` table (the
// binding is in helper_scene_bind.cpp); host code calls them here.
//
// Invariants:
//   * Searches walk the hierarchy with an explicit stack: any depth is safe.
//   * Operations documented as "nothing when missing" treat a null or destroyed object as
//     missing; the others throw std::invalid_argument naming the missing argument, which the
//     binding raises to the calling script.
//   * Frame thread only; nothing here keeps state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace lt {

class Component;
class LuaState;
class GameObject;
class Template;
class Transform;
class UILabel;
class UIProgressBar;
class UISprite;
struct TypeInfo;

class HelperScene {
 public:
  // The main component on the object tagged "Main"; nullptr when there is none.
  static Component* MainComponent();

  // Depth first, `t` itself first, then each child subtree in child order: the first object
  // named `name`. Throws when `t` is missing.
  static Transform* GetChild(Transform* t, std::string_view name);
  // Every object named `name` in `t`'s subtree, in the same order, appended to `out`.
  static void GetChildren(Transform* t, std::string_view name, std::vector<Transform*>& out);
  // GetChild from an object that may be missing (then nullptr).
  static Transform* GetChildByName(GameObject* go, std::string_view childName);
  static Transform* GetTransChildByName(Transform* trans, std::string_view childName);
  // The widget on the object at the relative path `childName` below `trans` ("a/b/c");
  // nullptr when there is no such object or it has no such widget.
  static UIProgressBar* FindChildAndGetUIProgressBar(Transform* trans, const std::string& childName);
  static UILabel* FindChildAndGetUILabel(Transform* trans, const std::string& childName);
  static UISprite* FindChildAndGetUISprite(Transform* trans, const std::string& childName);

  // Builds the template as a child of `parent` the way the UI toolkit adds children: local
  // position zero, identity rotation, unit scale, the parent's layer (a root when `parent` is
  // missing). nullptr, with an error line, when the template cannot be built.
  static GameObject* InstantiateChild(GameObject* parent, const Template& tpl);
  // The same from a live object used as the template (its clone).
  static GameObject* InstantiateChild(GameObject* parent, GameObject* original);
  // The instance's component of `type` (nullptr when none); with `add`, one is added when it
  // has none.
  static Component* ChildComponent(GameObject* instance, const TypeInfo* type, bool add);

  // `go` becomes a child of `parent` (local placement reset, parent's layer); nothing unless
  // both exist.
  static void AddChild(GameObject* parent, GameObject* go);
  // `c` becomes a child of `p` with local position zero, identity rotation and unit scale.
  static void AttackBone(Transform* p, Transform* c);
  // Destroys every direct child (at the end of the frame), last child first; nothing when
  // the object is missing.
  static void DestroyObjAllChild(GameObject* obj);
  static void DestroyTransAllChild(Transform* trans);

  static Vector3 GetObjectPosition(GameObject* obj, bool isLocal);
  static void SetObjectPosition(GameObject* obj, Vector3 pos, bool isLocal);
  static Quaternion GetObjectRotation(GameObject* obj, bool isLocal);
  static void SetObjectRotation(GameObject* obj, Quaternion rot, bool isLocal);
  // The x component of the local scale, or of the world (lossy) scale.
  static float GetObjectScale(GameObject* obj, bool isLocal);
  static void SetObjectScale(GameObject* obj, float fScale);
  // The world rotation of each object that exists.
  static void MultiSetRotation(Quaternion rot, GameObject* obj1, GameObject* obj2, GameObject* obj3, GameObject* obj4);
  // Unless `minDistance` > 0 and the squared distance from `tarObj` to `srcTrans` is at most
  // `minDistance` (the squared distance against the value itself): `tarObj` goes to
  // `srcTrans`'s world position plus `offset`. Nothing unless both exist.
  static void SetObjectPositionOffset(GameObject* tarObj, Transform* srcTrans, Vector3 offset, float minDistance);
  // `src` looks at `tar`, then keeps only the yaw of its local rotation. Nothing unless both
  // exist.
  static void FlatLookat(Transform* src, Transform* tar);

  // The click / press handler of `obj`'s UIEventListener, told `obj` (and `state`); a warning
  // line naming the operation when `obj` has no listener.
  static void InvokeClickEvent(GameObject* obj);
  static void InvokePressEvent(GameObject* obj, bool state);

  // A duration in seconds, rounded to whole milliseconds, as [-][d.]hh:mm:ss[.fffffff]: the
  // day count only when not 0, the seven-digit fraction only when not 0. Throws for a value
  // that is not a number or beyond what the form can hold (about 29 000 years).
  static std::string DurationText(double seconds);
  // label.text = prefix + DurationText(fTime) + suffix. Throws when the label is missing.
  static void SetTimeText(UILabel* label, double fTime, std::string_view prefix, std::string_view suffix);
};

// Adds these operations to the scripts' Helper table (a registrar of the script runtime, after
// Helper's own).
void RegisterHelperSceneShortcuts(LuaState& lua);

}  // namespace lt
