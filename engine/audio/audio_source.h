// AudioSource and AudioListener: the play state of sounds, kept exactly in game time, with no
// mixer behind them (the host is headless). A source plays its clip from `time` 0; `time`
// advances by the frame's scaled delta times `pitch` while the source is enabled and active,
// and a clip that is not looping ends (isPlaying false, time back to 0) once `time` reaches
// its length. PlayOneShot runs a clip beside the main one without touching `clip` or `time`;
// the source is playing while any of them is. Disabling the source or its object stops it;
// enabling it again plays `clip` when `playOnAwake` is set (as it does when first enabled).
//
// AudioListener.pause holds every source's clock; AudioListener.volume is the master volume a
// mixer would apply. The spatial settings (roll-off, distances, spread, spatial blend) are kept
// for the code that reads them; nothing is attenuated.
#pragma once

#include <vector>

#include "engine/assets/audio_clip.h"
#include "engine/scene/component.h"

namespace lt {

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

class AudioSource : public Behaviour {
  LT_OBJECT(AudioSource)
 public:
  // Serialised settings (the type registry declares them; see RegisterAudioTypes).
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;
  AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
  float spread = 0.0f;  // degrees, 0..360
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  float spatialBlend = 0.0f;  // 0 = 2D, 1 = 3D
  int priority = 128;

  AudioClip* clip() const { return clip_.get(); }
  // Changing the clip stops the source (a new clip starts from its beginning on Play).
  void set_clip(Handle<AudioClip> clip);

  // Plays `clip` from the start (again, when already playing); nothing without a clip.
  void Play();
  // Stops the main clip and every one-shot; time back to 0.
  void Stop();
  // Holds the main clip where it is (isPlaying false); UnPause or Play goes on / starts over.
  void Pause();
  void UnPause();
  // Plays `clip` once beside the main clip at `volumeScale` times the source's volume.
  void PlayOneShot(Handle<AudioClip> clip, float volumeScale = 1.0f);

  bool isPlaying() const { return (playing_ && !paused_) || !one_shots_.empty(); }
  bool isPaused() const { return playing_ && paused_; }
  // Seconds into the main clip; setting it is clamped to [0, clip length].
  float time() const { return static_cast<float>(time_); }
  void set_time(float t);
  int oneShotCount() const { return static_cast<int>(one_shots_.size()); }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  struct OneShot {
    Handle<AudioClip> clip;
    float volumeScale;
    double time;
  };
  Handle<AudioClip> clip_;
  bool playing_ = false;
  bool paused_ = false;
  double time_ = 0;
  std::vector<OneShot> one_shots_;
};

class AudioListener : public Behaviour {
  LT_OBJECT(AudioListener)
 public:
  static inline float volume = 1.0f;
  static inline bool pause = false;
};

// Registers AudioSource (its settings as fields, `clip` as an asset slot) and AudioListener
// after the asset and scene types. Idempotent.
void RegisterAudioTypes();

}  // namespace lt
