// Helper's scene operations for scripts. They join the Helper class table that the script
// host registered before; the children built from templates (AddChild with a template or a
// template name, AddChild2) are bound beside the resource reads that give the templates.
// Errors reach scripts naming the operation: "Helper.GetObjectPosition: obj is missing".
#include <optional>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/script/helper.h"
#include "host/script/helper_scene.h"

namespace lt {
namespace {

// GetChildren(t, name, s): appends to the list s (a table) after its last element.
int HelperGetChildren(lua_State* L) {
  return bind::Protect(L, "Helper.GetChildren", [&] {
    Transform* t = bind::Check<Transform*>(L, 1);
    const std::string name = bind::Check<std::string>(L, 2);
    if (!lua_istable(L, 3)) throw std::invalid_argument("the list s is not a table");
    std::vector<Transform*> found;
    HelperScene::GetChildren(t, name, found);
    int n = static_cast<int>(lua_objlen(L, 3));
    for (Transform* f : found) {
      bind::Push(L, f);
      lua_rawseti(L, 3, ++n);
    }
    return 0;
  });
}

}  // namespace

void RegisterHelperSceneShortcuts(LuaState& lua) {
  using S = HelperScene;
  bind::Class<Helper>(lua.L(), "Helper")
      .StaticProperty("main", &S::MainComponent)
      // finding, parenting and destroying
      .Static("GetChild", [](Transform* t, const std::string& name) { return S::GetChild(t, name); })
      .RawStatic("GetChildren", HelperGetChildren)
      .Static("GetChildByName", [](GameObject* go, const std::string& n) { return S::GetChildByName(go, n); })
      .Static("GetTransChildByName", [](Transform* t, const std::string& n) { return S::GetTransChildByName(t, n); })
      .Static("FindChildAndGetUIProgressBar", &S::FindChildAndGetUIProgressBar)
      .Static("FindChildAndGetUILabel", &S::FindChildAndGetUILabel)
      .Static("FindChildAndGetUISprite", &S::FindChildAndGetUISprite)
      .Static("AttackBone", &S::AttackBone)
      .Static("DestroyObjAllChild", &S::DestroyObjAllChild)
      .Static("DestroyTransAllChild", &S::DestroyTransAllChild)
      // placing and turning; isLocal left out means world values
      .Static("GetObjectPosition",
              [](GameObject* obj, std::optional<bool> isLocal) {
                return S::GetObjectPosition(obj, isLocal.value_or(false));
              })
      .Static("SetObjectPosition",
              [](GameObject* obj, Vector3 pos, std::optional<bool> isLocal) {
                S::SetObjectPosition(obj, pos, isLocal.value_or(false));
              })
      .Static("GetObjectRotation",
              [](GameObject* obj, std::optional<bool> isLocal) {
                return S::GetObjectRotation(obj, isLocal.value_or(false));
              })
      .Static("SetObjectRotation",
              [](GameObject* obj, Quaternion rot, std::optional<bool> isLocal) {
                S::SetObjectRotation(obj, rot, isLocal.value_or(false));
              })
      .Static(
          "GetObjectScale",
          [](GameObject* obj, std::optional<bool> isLocal) { return S::GetObjectScale(obj, isLocal.value_or(false)); })
      .Static("SetObjectScale", &S::SetObjectScale)
      .Static("MultiSetRotation", &S::MultiSetRotation)
      .Static("SetObjectPositionOffset", &S::SetObjectPositionOffset)
      .Static("FlatLookat", &S::FlatLookat)
      // UI hooks
      .Static("InvokeClickEvent", &S::InvokeClickEvent)
      .Static("InvokePressEvent", &S::InvokePressEvent)
      .Static("SetTimeText",
              [](UILabel* label, double fTime, std::optional<std::string> prefix, std::optional<std::string> suffix) {
                S::SetTimeText(label, fTime, prefix.value_or(""), suffix.value_or(""));
              });
}

}  // namespace lt
