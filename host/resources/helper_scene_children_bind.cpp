// Helper.AddChild and Helper.AddChild2: children built from object templates. They sit with
// the resource reads because a template name is read through the resource manager; they join
// the Helper table registered before.
//
//   Helper.AddChild(parent, go)                    go becomes parent's child (nothing unless both exist)
//   Helper.AddChild(parent, templateName, T)       instance of the template; its component T
//   Helper.AddChild(parent, template, T)           the same with a Template asset given directly
//   Helper.AddChild(parent, original, T)           the same with a live object used as template
//   Helper.AddChild2(parent, templateOrName, T)    the same, adding T when the instance has none
//
// T is a component type, given by name ("UILabel") or by its class table (UILabel). Without T
// the answer is the new instance itself. A template name is read as a UI template
// (HotResManager.ReadUI), else as a template of the "res" bundle (ReadResource); one that
// reads as neither writes an error line and answers nil. A missing parent builds the instance
// as a root of the scene.
#include <stdexcept>
#include <string>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/assets/template.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/scene/game_object.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/helper.h"
#include "host/script/helper_scene.h"

namespace lt {
namespace {

// The component type argument at `idx`: nullptr when none or nil.
const TypeInfo* ComponentTypeArg(lua_State* L, int idx) {
  const int kind = lua_type(L, idx);
  if (kind <= LUA_TNIL) return nullptr;
  const TypeInfo* found = nullptr;
  std::string shown;
  if (kind == LUA_TSTRING) {
    shown = lua_tostring(L, idx);
    found = TypeRegistry::Get().Find(shown);
  } else if (kind == LUA_TTABLE) {
    // A class table is the global of its class's name.
    shown = "the table given";
    for (const TypeInfo* t : TypeRegistry::Get().All()) {
      lua_getglobal(L, t->name.c_str());
      const bool same = lua_rawequal(L, -1, idx);
      lua_pop(L, 1);
      if (same) {
        found = t;
        break;
      }
    }
  } else {
    throw std::invalid_argument("the type T must be a component type name or class, got " +
                                std::string(lua_typename(L, kind)));
  }
  if (!found || !found->IsA(Component::StaticType))
    throw std::invalid_argument((kind == LUA_TSTRING ? "\"" + shown + "\"" : shown) + " is not a component type");
  return found;
}

Handle<Template> ReadTemplateByName(const std::string& name) {
  if (Handle<Template> t = HotResManager::ReadUI(name)) return t;
  return HotResManager::ReadResource<Template>(name);
}

// The instance built from argument 2 (a name, a Template or a live object) under `parent`.
// `keep` holds the template while it is built.
GameObject* BuildFrom(lua_State* L, const char* op, GameObject* parent, Handle<Template>& keep) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    const std::string name = lua_tostring(L, 2);
    keep = ReadTemplateByName(name);
    if (!keep) {
      Debug::LogError(std::string(op) + ": template \"" + name + "\" cannot be read");
      return nullptr;
    }
    return HelperScene::InstantiateChild(parent, *keep);
  }
  if (bind::Stack<Template*>::is(L, 2) && !lua_isnil(L, 2)) {
    Template* t = bind::Check<Template*>(L, 2);
    if (!t) throw std::invalid_argument("template is missing");
    return HelperScene::InstantiateChild(parent, *t);
  }
  if (bind::Stack<GameObject*>::is(L, 2)) return HelperScene::InstantiateChild(parent, bind::Check<GameObject*>(L, 2));
  throw std::invalid_argument("argument 2 must be a template name, a Template or a GameObject");
}

int AddChildFrom(lua_State* L, const char* op, bool add) {
  return bind::Protect(L, op, [&] {
    GameObject* parent = bind::Check<GameObject*>(L, 1);
    const TypeInfo* type = ComponentTypeArg(L, 3);
    // The two-argument form with a scene object (or nothing) parents that object.
    if (!add && !type && bind::Stack<GameObject*>::is(L, 2)) {
      HelperScene::AddChild(parent, bind::Check<GameObject*>(L, 2));
      return 0;
    }
    Handle<Template> keep;
    GameObject* instance = BuildFrom(L, op, parent, keep);
    // Pushed by its own class: a plain Object pointer would reach scripts as Object.
    if (!type)
      bind::Push(L, instance);
    else
      bind::Push(L, HelperScene::ChildComponent(instance, type, add));
    return 1;
  });
}

int HelperAddChild(lua_State* L) { return AddChildFrom(L, "Helper.AddChild", false); }
int HelperAddChild2(lua_State* L) { return AddChildFrom(L, "Helper.AddChild2", true); }

}  // namespace

void RegisterHelperSceneChildren(LuaState& lua) {
  bind::Class<Helper>(lua.L(), "Helper").RawStatic("AddChild", HelperAddChild).RawStatic("AddChild2", HelperAddChild2);
}

}  // namespace lt
