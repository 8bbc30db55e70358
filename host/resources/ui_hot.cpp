#include "host/resources/ui_hot.h"

#include <functional>
#include <map>

#include "engine/assets/unused_assets.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "host/resources/hot_res_manager.h"

namespace lt {
namespace {

// A built template and the shared component taken from it. `engineRefs` is the component's
// reference count right after building, before any element took it: the references its own
// object and the frame loop hold. A count no higher means no element, script or other holder
// uses it any more. The built object is inactive, so the frame loop's hold does not change.
struct BuiltTemplate {
  Handle<GameObject> go;
  Handle<Component> shared;
  int engineRefs = 0;
};

std::map<std::string, BuiltTemplate>& BuiltMap() {
  static std::map<std::string, BuiltTemplate> built;
  return built;
}

// Releases the built templates whose shared component nothing else holds (and forgets those
// already destroyed); a scene load's unloading of unused assets runs it.
size_t SweepBuilt() {
  size_t released = 0;
  auto& built = BuiltMap();
  for (auto it = built.begin(); it != built.end();) {
    BuiltTemplate& b = it->second;
    if (b.go && b.shared && b.shared.raw()->ref_count() > b.engineRefs) {
      ++it;
      continue;
    }
    if (b.go) {
      DestroyImmediate(b.go.get());
      ++released;
    }
    it = built.erase(it);
  }
  return released;
}

std::map<std::string, BuiltTemplate>& Built() {
  static const int sweeper = AddUnusedAssetSweeper(SweepBuilt);
  (void)sweeper;
  return BuiltMap();
}

// The component C of the template built under `key`; the template is read (by `read`) and
// built only the first time, or again once the built object is gone.
template <class C>
C* ComponentOfTemplate(const std::string& key, const std::function<Handle<Template>()>& read) {
  auto& built = Built();
  auto it = built.find(key);
  if (it == built.end() || !it->second.go) {
    Handle<Template> tpl = read();
    if (!tpl) return nullptr;
    Handle<GameObject> go = Instantiate(*tpl);
    if (!go) return nullptr;
    go->SetActive(false);
    World::Current().DontDestroyOnLoad(go.get());
    C* c = go->GetComponent<C>();
    if (!c) c = go->GetComponentInChildren<C>(true);
    BuiltTemplate b{go, Handle<Component>(c), 0};
    b.engineRefs = c ? c->ref_count() : 0;
    it = built.insert_or_assign(key, std::move(b)).first;
  }
  if (!it->second.shared) return nullptr;
  return static_cast<C*>(it->second.shared.get());
}

}  // namespace

UIFont* LoadResourceFont(const std::string& pathName) {
  return ComponentOfTemplate<UIFont>("font:" + pathName,
                                     [&] { return HotResManager::ReadResource<Template>(pathName); });
}

UIAtlas* LoadAtlas(const std::string& atlasName) {
  return ComponentOfTemplate<UIAtlas>("atlas:" + atlasName, [&] { return HotResManager::ReadAtlas(atlasName); });
}

void ClearUIHotCache() {
  for (auto& [k, b] : Built())
    if (b.go) DestroyImmediate(b.go.get());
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
  TypeBuilder<UIHotTexture>("UIHotTexture", Behaviour::StaticType)
      .Factory()
      .Field("texture_name", &UIHotTexture::texture_name);
}

}  // namespace lt
