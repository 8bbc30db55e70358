/*
 * Reacts to animation events on a model: one handler configures and starts an audio source of the
 * object, the other forwards the end of an animation to Lua.
 */
#include "host/extras/hero_select.h"

#include "engine/audio/audio_source.h"
#include "engine/scene/game_object.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/lua_manager.h"

namespace lt {

AudioSource* HeroSelect::OnAnimationSound(const AnimationEventArgs& event) {
  GameObject* go = gameObject();
  AudioSource* source = nullptr;
  // The loop has no early exit, so the last source without a clip wins.
  for (AudioSource* s : go->GetComponents<AudioSource>())
    if (!s->clip()) source = s;
  if (!source) source = go->AddComponent<AudioSource>();
  if (!source) return nullptr;
  source->playOnAwake = false;
  source->set_clip(HotResManager::ReadSound(event.stringParameter));
  source->volume = 1;
  source->rolloffMode = AudioRolloffMode::Linear;
  source->spread = 360;
  source->loop = event.intParameter > 0;
  source->Play();
  return source;
}

void HeroSelect::OnAnimationEnd(const AnimationEventArgs& event) {
  // The text becomes part of the function name: "Idle" calls "UIActor.OnAnimationIdleEnd".
  LuaManager::Instance().RunLuaFunction("UIActor.OnAnimation" + event.stringParameter + "End");
}

void HeroSelect::Register() { TypeBuilder<HeroSelect>("HeroSelect", Behaviour::StaticType).Factory(); }

}  // namespace lt
