#include "host/resources/ui_hot.h"

#include <functional>
#include <map>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/resources/hot_res_manager.h"

namespace lt {
namespace {

// Built templates by key ("font:" / "atlas:" + name).
std::map<std::string, Handle<GameObject>>& Built() {
  static std::map<std::string, Handle<GameObject>> built;
  return built;
}

// The component C of the template built under `key`; the template is read (by `read`) and
// built only the first time, or again once the built object is gone.
template <class C>
C* ComponentOfTemplate(const std::string& key, const std::function<Handle<Template>()>& read) {
  auto& built = Built();
  auto it = built.find(key);
  if (it == built.end() || !it->second) {
    Handle<Template> tpl = read();
    if (!tpl) return nullptr;
    Handle<GameObject> go = Instantiate(*tpl);
    if (!go) return nullptr;
    go->SetActive(false);
    World::Current().DontDestroyOnLoad(go.get());
    it = built.insert_or_assign(key, go).first;
  }
  C* c = it->second->GetComponent<C>();
  return c ? c : it->second->GetComponentInChildren<C>(true);
}

}  // namespace

UIFont* LoadResourceFont(const std::string& pathName) {
  return ComponentOfTemplate<UIFont>("font:" + pathName, [&] { return HotResManager::ReadResource<Template>(pathName); });
}

UIAtlas* LoadAtlas(const std::string& atlasName) {
  return ComponentOfTemplate<UIAtlas>("atlas:" + atlasName, [&] { return HotResManager::ReadAtlas(atlasName); });
}

void ClearUIHotCache() {
  for (auto& [k, go] : Built())
    if (go) DestroyImmediate(go.get());
  Built().clear();
}

void UIHotAudio::Start() {
  Handle<AudioClip> clip = HotResManager::ReadSound(audioPath);
  auto* sound = gameObject()->GetComponent<UIPlaySound>();
  if (sound && clip) sound->audioClip = clip;
}

void UIHotFont::Awake() {
  UIFont* font = LoadResourceFont(fontPath);
  if (!font) {
    Debug::LogError("here " + fontPath);
    return;
  }
  if (auto* label = gameObject()->GetComponent<UILabel>()) label->bitmapFont = font;
}

void UIHotSprite::Awake() {
  if (atlasName.empty()) return;
  auto* sprite = gameObject()->GetComponent<UISprite>();
  if (!sprite || sprite->atlas) return;
  if (UIAtlas* atlas = LoadAtlas(atlasName)) {
    sprite->atlas = atlas;
    sprite->spriteName = saveSpriteName;
  }
}

void UIHotTexture::Awake() {
  auto* tex = gameObject()->GetComponent<UITexture>();
  if (!tex || tex->mainTexture) return;
  tex->mainTexture = HotResManager::ReadImage("image/" + texture_name + ".png");
}

void RegisterUIHotTypes() {
  if (TypeRegistry::Get().Find("UIHotAudio")) return;
  TypeBuilder<UIHotAudio>("UIHotAudio", Behaviour::StaticType).Factory().Field("audioPath", &UIHotAudio::audioPath);
  TypeBuilder<UIHotFont>("UIHotFont", Behaviour::StaticType).Factory().Field("fontPath", &UIHotFont::fontPath);
  TypeBuilder<UIHotSprite>("UIHotSprite", Behaviour::StaticType)
      .Factory()
      .Field("atlasName", &UIHotSprite::atlasName)
      .Field("saveSpriteName", &UIHotSprite::saveSpriteName);
  TypeBuilder<UIHotTexture>("UIHotTexture", Behaviour::StaticType).Factory().Field("texture_name", &UIHotTexture::texture_name);
}

}  // namespace lt
