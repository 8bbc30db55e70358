// Script bindings of the scene graph: Object, GameObject, Component, Behaviour, Transform.
// Objects cross as userdata of their most derived bound class (GetComponent("Transform")
// gives a Transform); a destroyed object reads as nil when pushed and refuses method calls.
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt::bind {

// Builds the script classes for scene objects and derives each one below Object from its C++ base,
// so a Transform also carries the Component and Object members. Members that suit scripts as they
// stand are bound directly; lambdas step in where, for example, an argument is optional or a
// pointer may be null. Arguments and results cross through the Stack conversions, which turn nil
// or a destroyed object into a null pointer and a null pointer back into nil.
void BindScene(lua_State* L) {
  RegisterComponentTypes();  // the engine type declarations give pushes their dynamic class

  Class<Object>(L, "Object")
      .Property("name", &Object::name, &Object::set_name)
      .Method("GetInstanceID", &Object::instance_id)
      .Static("Destroy",
              [](Object* o) {
                // A null pointer arrives when the script passes nil or an object that is already
                // destroyed, so destroying the same object twice does nothing the second time.
                if (o) Destroy(o);
              })
      .Static("DestroyImmediate", [](Object* o) {
        if (o) DestroyImmediate(o);
      });

  // New treats a missing argument and nil alike and uses the default name. A number is accepted as
  // a name too: New(12) creates an object named "12".
  Class<GameObject, Object>(L, "GameObject")
      .Static("New", [](std::optional<std::string> name) { return GameObject::Create(name.value_or("GameObject")); })
      .Static("Find", &GameObject::Find)
      .Static("FindWithTag", &GameObject::FindWithTag)
      .Property("transform", &GameObject::transform)
      .Property("tag", &GameObject::tag, &GameObject::set_tag)
      .Property("layer", &GameObject::layer, &GameObject::set_layer)
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Method("SetActive", &GameObject::SetActive)
      .Method("CompareTag", [](const GameObject& g, const std::string& t) { return g.tag() == t; })
      .Method("AddComponent", [](GameObject& g, const std::string& type) { return g.AddComponent(type); })
      .Method("GetComponent", [](const GameObject& g, const std::string& type) { return g.GetComponent(type); })
      .Method("GetComponentInChildren",
              [](const GameObject& g, const std::string& type, std::optional<bool> inactive) -> Component* {
                // The type name is looked up on every call. An unknown name gives a null TypeInfo,
                // and the script then receives nil rather than an error.
                const TypeInfo* t = TypeRegistry::Get().Find(type);
                return t ? g.GetComponentInChildren(t, inactive.value_or(false)) : nullptr;
              })
      .Method("GetComponentsInChildren",
              [](const GameObject& g, const std::string& type, std::optional<bool> inactive) {
                const TypeInfo* t = TypeRegistry::Get().Find(type);
                // An unknown type yields an empty vector, which is pushed as an empty table, so
                // scripts can loop over the result without testing for nil.
                return t ? g.GetComponentsInChildren(t, inactive.value_or(false)) : std::vector<Component*>{};
              })
      .Method("GetComponentInParent", [](const GameObject& g, const std::string& type) -> Component* {
        const TypeInfo* t = TypeRegistry::Get().Find(type);
        return t ? g.GetComponentInParent(t) : nullptr;
      });

  // A component's name is its object's: renaming either renames the object.
  Class<Component, Object>(L, "Component")
      .Property(
          "name", [](const Component& c) { return c.gameObject() ? c.gameObject()->name() : c.name(); },
          [](Component& c, const std::string& n) {
            // The object's name comes first because the getter above prefers it. The component's
            // own copy is written as well, since the getter falls back to it when there is no game
            // object.
            if (c.gameObject()) c.gameObject()->set_name(n);
            c.set_name(n);
          })
      .Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Property("tag", [](const Component& c) { return c.gameObject() ? c.gameObject()->tag() : std::string(); })
      .Method("GetComponent", [](const Component& c, const std::string& type) -> Component* {
        // A component without a game object has nothing to search, so the script gets nil.
        return c.gameObject() ? c.gameObject()->GetComponent(type) : nullptr;
      });

  Class<Behaviour, Component>(L, "Behaviour")
      .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

  // Value classes are pushed as copies: a script that edits a field of a returned position changes
  // only its copy until it assigns the whole value back. Assigning nil to parent passes a null
  // pointer to SetParent. Where a name is bound twice, the overload follows the arguments:
  // SetParent by their number, LookAt by whether it gets a point or a Transform. The shorter
  // SetParent and Translate forms leave the omitted flag to the engine's own call.
  Class<Transform, Component>(L, "Transform")
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("forward", &Transform::forward, &Transform::set_forward)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p); })
      .Property("childCount", &Transform::childCount)
      .Property("root", &Transform::root)
      .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); })
      .Method("SetParent", [](Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); })
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", &Transform::Find)
      .Method("IsChildOf", &Transform::IsChildOf)
      .Method("DetachChildren", &Transform::DetachChildren)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("Translate", [](Transform& t, Vector3 d) { t.Translate(d); })
      .Method("Translate", [](Transform& t, Vector3 d, bool world) { t.Translate(d, world); })
      .Method("Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); })
      .Method("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); })
      .Method("LookAt", [](Transform& t, Transform& target) { t.LookAt(&target); });
}

}  // namespace lt::bind
