// engine/assets for scripts: the assets that resource reads hand to scripts (text, textures,
// audio clips, controllers, atlases, fonts, templates) and the Animator that plays a
// controller.
#include <optional>
#include <stdexcept>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "bind/lua_state.h"
#include "engine/assets/bundle_assets.h"
#include "engine/scene/transform.h"

namespace lt::bind {

// Opens each base before the classes derived from it, because the builder throws std::logic_error
// when a base has no metatable in this state. Object and Behaviour are not opened here, so they
// must already be bound.
void BindAssets(lua_State* L) {
  // Has to precede the Class calls: declared fields are added only when a class is first opened,
  // and a reopened class skips them.
  RegisterAssetTypes();
  Class<Asset, Object>(L, "Asset");
  Class<TextAsset, Asset>(L, "TextAsset")
      .Property("text", [](const TextAsset& t) { return t.text(); })
      .Property("bytes", [](const TextAsset& t) { return t.bytes(); });
  // Enum values reach scripts as plain numbers in a global table. They are written out by hand
  // here, so they must stay equal to the C++ TextureFormat values that New compares against.
  Enum(L, "TextureFormat", {{"RGB24", 3}, {"RGBA32", 4}});
  Enum(L, "TextureWrapMode", {{"Repeat", 0}, {"Clamp", 1}});
  Enum(L, "FilterMode", {{"Point", 0}, {"Bilinear", 1}, {"Trilinear", 2}});
  // Width, height and format have no setter, so New alone decides them for a script. Apply takes
  // two optional booleans and ignores both.
  Class<Texture2D, Asset>(L, "Texture2D")
      // Texture2D.New(width, height[, format]): black and transparent; RGBA32 unless told.
      .Static("New",
              [](int w, int h, std::optional<TextureFormat> f, std::optional<bool>) {
                TextureFormat format = f.value_or(TextureFormat::RGBA32);
                // Scripts can pass a number outside the enum, so the value is checked before a
                // texture is created: 5 raises "texture format 5 is not one of RGB24, RGBA32".
                if (format != TextureFormat::RGB24 && format != TextureFormat::RGBA32)
                  throw std::invalid_argument("texture format " + std::to_string(static_cast<int>(format)) +
                                              " is not one of RGB24, RGBA32");
                return Texture2D::Create(w, h, format);
              })
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height)
      .Property("format", &Texture2D::format)
      .Property("wrapMode", &Texture2D::wrapMode, &Texture2D::set_wrapMode)
      .Property("filterMode", &Texture2D::filterMode, &Texture2D::set_filterMode)
      .Property("anisoLevel", &Texture2D::anisoLevel, &Texture2D::set_anisoLevel)
      .Method("SetPixel", &Texture2D::SetPixel)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Method("Apply", [](Texture2D& t, std::optional<bool>, std::optional<bool>) { t.Apply(); });
  // BindAudio adds format and Create to this same class. Without setters, writing clip.length
  // finds only a getter and raises "AudioClip.length is read-only".
  Class<AudioClip, Asset>(L, "AudioClip")
      .Property("length", &AudioClip::length)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .Property("samples", &AudioClip::samples);
  Class<AnimatorController, Asset>(L, "RuntimeAnimatorController");
  Class<Atlas, Asset>(L, "Atlas");
  Class<Font, Asset>(L, "Font");
  // Registering Instantiate a second time replaces its direct closure with a dispatcher that
  // selects between the two overloads.
  Class<Template, Asset>(L, "Template")
      // Builds a clone tree of the template; nil (and an error line) when it cannot be built.
      .Method("Instantiate", [](const Template& t) { return Instantiate(t); })
      .Method("Instantiate", [](const Template& t, Transform* parent) { return Instantiate(t, parent); });
  // The three GetCurrent methods read layer 0 only, while HasState and the longer Play take a
  // layer from the script.
  Class<Animator, Behaviour>(L, "Animator")
      .Method("Play", [](Animator& a, const std::string& state) { return a.Play(state); })
      .Method("Play", [](Animator& a, const std::string& state, int layer, float t) { return a.Play(state, layer, t); })
      .Method("HasState",
              [](const Animator& a, int layer, const std::string& state) { return a.HasState(layer, state); })
      .Method("GetCurrentStateName", [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).name; })
      .Method("GetCurrentNormalizedTime",
              [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).normalizedTime; })
      .Method("GetCurrentLength", [](const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).length; });
}

}  // namespace lt::bind
