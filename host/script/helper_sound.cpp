/*
 * Starts and stops music on engine audio sources, and serves two small needs of scripts: the
 * hero's step-sound names and the frame rate. Both PlayMusic forms find a source, read the clip by
 * name and end in Play, which sets up the source before starting it. The step-sound names and the
 * object carrying the frame counter are state shared through Helper's static members.
 */
#include "host/script/helper_sound.h"

#include "engine/audio/audio_source.h"
#include "engine/scene/game_object.h"
#include "engine/stats/fps_counter.h"
#include "host/script/helper.h"
#include "host/script/script_services.h"

namespace lt {

namespace {
Handle<AudioClip> ReadClip(const std::optional<std::string>& name) {
  SoundSource* sounds = Service<SoundSource>::Find();
  return sounds ? sounds->ReadSound(name) : nullptr;
}

AudioSource* MainSource() {
  GameObject* main = GameObject::FindWithTag("Main");
  return main ? main->GetComponent<AudioSource>() : nullptr;
}
}  // namespace

void HelperSound::Play(AudioSource& source, Handle<AudioClip> clip, float volume, bool loop) {
  source.set_clip(std::move(clip));
  source.volume = volume;
  source.rolloffMode = AudioRolloffMode::Linear;
  source.spread = 360.0f;
  source.loop = loop;
  source.Play();
}

void HelperSound::PlayMusic(const std::optional<std::string>& musicFile, float volume, bool loop) {
  AudioSource* source = MainSource();
  if (!source) return;
  // A clip that cannot be read is still handed over, so the source's old clip is replaced by none;
  // the object form leaves its source untouched instead.
  Play(*source, ReadClip(musicFile), volume, loop);
}

void HelperSound::PlayMusic(GameObject* go, const std::optional<std::string>& musicFile, float volume, bool loop) {
  if (!go || !go->alive()) return;
  AudioSource* source = go->GetComponent<AudioSource>();
  if (!source) return;
  Handle<AudioClip> clip = ReadClip(musicFile);
  if (!clip) return;
  Play(*source, std::move(clip), volume, loop);
}

void HelperSound::StopMusic() {
  if (AudioSource* source = MainSource()) source->Stop();
}

void HelperSound::SetHeroFootStepSound(const std::optional<std::string>& name) {
  if (name) Helper::strHeroWalkStepSound = *name;
}

void HelperSound::SetHeroRideStepSound(const std::optional<std::string>& name) {
  if (name) Helper::strHeroRideStepSound = *name;
}

float HelperSound::GetCurFPS() {
  GameObject* logic = Helper::mainLogicObj.get();
  // The object may have been destroyed since it was stored, so alive() is checked as well as null.
  if (!logic || !logic->alive()) return 0.0f;
  const FPSCounter* counter = logic->GetComponent<FPSCounter>();
  return counter ? counter->fps() : 0.0f;
}

}  // namespace lt
