// Helper's sound operations and frame-rate query: music on the scene object tagged "Main" (or
// on a given object), the hero's step-sound names, and the rate of the frame-rate counter on
// Helper.mainLogicObj.
//
// Clips are read through the SoundSource service (host/script/script_services.h, provided by the
// resource manager, which sits above this folder); without it, or when the name is not a
// readable sound, the clip is none.
// Frame thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/assets/audio_clip.h"

namespace lt {

class AudioSource;
class GameObject;
class LuaState;

class HelperSound {
 public:
  // The clip of `musicFile` (none when unreadable) on the audio source of the object tagged
  // "Main": volume, linear roll-off, spread 360, looping when `loop`, playing. Nothing when
  // there is no such object or it has no audio source.
  static void PlayMusic(const std::optional<std::string>& musicFile, float volume, bool loop = true);
  // The same on `go`, only when `go` has an audio source and the sound can be read.
  static void PlayMusic(GameObject* go, const std::optional<std::string>& musicFile, float volume, bool loop = true);
  // Stops the audio source of the object tagged "Main" (nothing without one).
  static void StopMusic();
  // Replace Helper.strHeroWalkStepSound / strHeroRideStepSound; a missing name is ignored.
  static void SetHeroFootStepSound(const std::optional<std::string>& name);
  static void SetHeroRideStepSound(const std::optional<std::string>& name);
  // The rate measured by the FPSCounter on Helper.mainLogicObj; 0 without one.
  static float GetCurFPS();

 private:
  static void Play(AudioSource& source, Handle<AudioClip> clip, float volume, bool loop);
};

// Adds the operations above to the scripts' Helper table (after the Helper class is bound).
void RegisterHelperSound(LuaState& lua);

}  // namespace lt
