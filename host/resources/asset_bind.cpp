// The script API of the engine's assets (what the resource reads hand to scripts) and of the
// resource reads that return them.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/assets/bundle_assets.h"
#include "engine/scene/transform.h"
#include "host/resources/register_resources.h"

namespace lt {

void RegisterAssetClasses(LuaState& lua) {
  lua_State* L = lua.L();
  bind::Class<Asset, Object>(L, "Asset");
  bind::Class<TextAsset, Asset>(L, "TextAsset")
      .Property("text", [](const TextAsset& t) { return t.text(); })
      .Property("bytes", [](const TextAsset& t) { return t.bytes(); });
  bind::Class<Texture2D, Asset>(L, "Texture2D")
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height);
  bind::Class<AudioClip, Asset>(L, "AudioClip")
      .Property("length", &AudioClip::length)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .Property("samples", &AudioClip::samples);
  bind::Class<AnimatorController, Asset>(L, "RuntimeAnimatorController");
  bind::Class<Atlas, Asset>(L, "Atlas");
  bind::Class<Font, Asset>(L, "Font");
  bind::Class<Template, Asset>(L, "Template")
      // Builds a clone tree of the template; nil (and an error line) when it cannot be built.
      .Method("Instantiate", [](const Template& t) { return Instantiate(t); })
      .Method("Instantiate", [](const Template& t, Transform* parent) { return Instantiate(t, parent); });
  bind::Class<Animator, Behaviour>(L, "Animator")
      .Method("Play", [](Animator& a, const std::string& state) { return a.Play(state); })
      .Method("Play", [](Animator& a, const std::string& state, int layer, float t) { return a.Play(state, layer, t); })
      .Method("HasState", [](const Animator& a, int layer, const std::string& state) { return a.HasState(layer, state); })
      .Method("GetCurrentStateName", [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).name; })
      .Method("GetCurrentNormalizedTime", [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).normalizedTime; })
      .Method("GetCurrentLength", [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).length; })
      .Field("speed", &Animator::speed);
}

}  // namespace lt
