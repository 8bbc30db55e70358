/*
 * Moves sounds along by elapsed game time and produces no audio itself. Update adds one
 * pitch-scaled step to the main clip and to the one-shots beside it, then retires what has reached
 * its end; the playback calls only set the flags and positions that it works from.
 * RegisterAudioTypes describes the components to the type registry.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/template.h"
#include "engine/core/time.h"

namespace lt {

namespace {
// Frame deltas reach the clock through float (0.02f is 0.0199999995...), so a clip that ends
// after exactly N frames would miss its end by a hair; an end this close counts as reached.
constexpr double kEndSlack = 1e-5;
}  // namespace

void AudioSource::set_clip(Handle<AudioClip> clip) {
  // Assigning the clip already held returns early, so it neither stops nor rewinds playback.
  if (clip.get() == clip_.get()) return;
  clip_ = std::move(clip);
  playing_ = paused_ = false;
  time_ = 0;
}

void AudioSource::Play() {
  paused_ = false;
  time_ = 0;
  playing_ = clip_ != nullptr;
}

void AudioSource::Stop() {
  playing_ = paused_ = false;
  time_ = 0;
  one_shots_.clear();
}

void AudioSource::Pause() {
  // Pausing touches the main clip alone: Update keeps advancing one-shots, so isPlaying can stay
  // true after this call.
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(Handle<AudioClip> clip, float volumeScale) {
  if (!clip) return;
  one_shots_.push_back({std::move(clip), volumeScale, 0.0});
}

void AudioSource::set_time(float t) {
  const double length = clip_ ? clip_->lengthSeconds() : 0.0;
  // NaN would pass through clamp unchanged, so non-finite values become 0 first. Without a clip
  // the length is 0 and every input ends at 0.
  time_ = std::isfinite(t) ? std::clamp(static_cast<double>(t), 0.0, length) : 0.0;
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
  if (AudioListener::pause) return;
  // A negative pitch counts as 0, which freezes the main clip and the one-shots alike, since both
  // share this step.
  const double step = static_cast<double>(Time::deltaTime()) * std::max(0.0f, pitch);
  if (step <= 0) return;
  if (playing_ && !paused_) {
    const double length = clip_ ? clip_->lengthSeconds() : 0.0;
    time_ += step;
    if (time_ + kEndSlack >= length) {
      if (loop && length > 0) {
        // Carries the overshoot into the next pass: with length 1.0, a time of 1.01 wraps to about
        // 0.01.
        time_ = std::fmod(time_ + kEndSlack, length);
        // An end reached a hair early, such as 0.999995 of 1.0, wraps to 0.000005 and is snapped
        // to an exact 0.
        if (time_ < kEndSlack) time_ = 0;
      } else if (!loop) {
        playing_ = false;
        time_ = 0;
      } else {
        time_ = 0;  // a looping clip of no length stays "playing" at its start
      }
    }
  }
  for (OneShot& s : one_shots_) s.time += step;
  std::erase_if(one_shots_, [](const OneShot& s) { return s.time + kEndSlack >= s.clip->lengthSeconds(); });
}

void RegisterAudioTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<AudioSource>("AudioSource", Behaviour::StaticType)
      .Factory()
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute)
      .Field("rolloffMode", &AudioSource::rolloffMode)
      .Field("spread", &AudioSource::spread)
      .Field("minDistance", &AudioSource::minDistance)
      .Field("maxDistance", &AudioSource::maxDistance)
      .Field("spatialBlend", &AudioSource::spatialBlend)
      .Field("priority", &AudioSource::priority);
  AddAssetSlot(AudioSource::StaticType,
               {"clip", AudioClip::StaticType,
                [](const Component& c) { return Handle<Asset>(static_cast<const AudioSource&>(c).clip()); },
                [](Component& c, Handle<Asset> a) {
                  static_cast<AudioSource&>(c).set_clip(Handle<AudioClip>(static_cast<AudioClip*>(a.get())));
                }});
  TypeBuilder<AudioListener>("AudioListener", Behaviour::StaticType).Factory();
}

}  // namespace lt
