/*
 * Declares the asset classes and the Animator component to the engine's type registry, and
 * provides the helper that throws AssetError with the asset's name in front of the message.
 * Registration does its work once per process; later calls return at the flag. Asset is declared
 * before the types that name it as their base.
 */
#include "engine/assets/asset.h"

#include "engine/assets/animation.h"
#include "engine/assets/atlas.h"
#include "engine/assets/audio_clip.h"
#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"
#include "engine/assets/texture.h"

namespace lt {

namespace detail {
void ThrowAsset(std::string_view asset, std::string_view what) {
  throw AssetError(std::string(asset) + ": " + std::string(what));
}
}  // namespace detail

void RegisterAssetTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // Runs ahead of the Animator declaration below, which builds on Behaviour.
  RegisterComponentTypes();
  TypeBuilder<Asset>("Asset", nullptr);
  TypeBuilder<TextAsset>("TextAsset", Asset::StaticType);
  TypeBuilder<Texture2D>("Texture2D", Asset::StaticType);
  TypeBuilder<AudioClip>("AudioClip", Asset::StaticType);
  TypeBuilder<AnimatorController>("AnimatorController", Asset::StaticType);
  TypeBuilder<Atlas>("Atlas", Asset::StaticType);
  TypeBuilder<Font>("Font", Asset::StaticType);
  TypeBuilder<Template>("Template", Asset::StaticType);
  TypeBuilder<Animator>("Animator", Behaviour::StaticType).Factory().Field("speed", &Animator::speed);
  // The setter casts without checking, so it relies on receiving an AnimatorController or null.
  // Going through set_runtimeAnimatorController also enters the default state.
  AddAssetSlot(
      Animator::StaticType,
      {"runtimeAnimatorController", AnimatorController::StaticType,
       [](const Component& c) { return Handle<Asset>(static_cast<const Animator&>(c).runtimeAnimatorController()); },
       [](Component& c, Handle<Asset> a) {
         static_cast<Animator&>(c).set_runtimeAnimatorController(
             Handle<AnimatorController>(static_cast<AnimatorController*>(a.get())));
       }});
}

}  // namespace lt
