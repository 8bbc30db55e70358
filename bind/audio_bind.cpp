// Script bindings of engine/audio: AudioSource, AudioListener, AudioRolloffMode, and the clip
// maker AudioClip.Create (the clip's own read-only properties are bound with the assets).
// AudioSource's settings (volume, loop, playOnAwake, ...) reach scripts as registered fields.
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/audio/audio_source.h"

namespace lt::bind {

void BindAudio(lua_State* L) {
  RegisterAudioTypes();

  Enum(L, "AudioRolloffMode",
       {{"Logarithmic", static_cast<double>(AudioRolloffMode::Logarithmic)},
        {"Linear", static_cast<double>(AudioRolloffMode::Linear)},
        {"Custom", static_cast<double>(AudioRolloffMode::Custom)}});

  // Re-opening the asset classes is harmless whichever of the two bindings runs first.
  Class<Asset, Object>(L, "Asset");
  Class<AudioClip, Asset>(L, "AudioClip")
      .Property("format", [](const AudioClip& c) { return c.format(); })
      // AudioClip.Create(name, lengthSamples, channels, frequency [, stream]): a clip of that
      // length without a file (`stream` is accepted for the conventional signature).
      .Static("Create", [](const std::string& name, double lengthSamples, int channels, int frequency,
                           std::optional<bool> /*stream*/) {
        return AudioClip::Create(name, static_cast<int64_t>(lengthSamples), channels, frequency);
      });

  Class<AudioSource, Behaviour>(L, "AudioSource")
      .Property("clip", &AudioSource::clip, [](AudioSource& s, AudioClip* c) { s.set_clip(Handle<AudioClip>(c)); })
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time, &AudioSource::set_time)
      .Method("Play", [](AudioSource& s) { s.Play(); })
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("PlayOneShot", [](AudioSource& s, AudioClip* c, std::optional<float> volumeScale) {
        s.PlayOneShot(Handle<AudioClip>(c), volumeScale.value_or(1.0f));
      });

  Class<AudioListener, Behaviour>(L, "AudioListener")
      .StaticProperty(
          "volume", [] { return AudioListener::volume; }, [](float v) { AudioListener::volume = v; })
      .StaticProperty(
          "pause", [] { return AudioListener::pause; }, [](bool p) { AudioListener::pause = p; });
}

}  // namespace lt::bind
