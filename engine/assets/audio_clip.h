// AudioClip: what the host needs of a sound: channels, frequency, sample frames and length.
// Nothing is mixed or played; the sample data itself is not kept.
//
// Sources: WAV, Ogg Vorbis and MP3 (and whatever else libsndfile recognises from the bytes:
// FLAC, AIFF...), or none at all (`Create`, a clip of a given length made at run time).
//
// WAV is walked by our own RIFF reader, which reads only inside the buffer: the RIFF size must
// fit the buffer, every chunk size must fit what is left of the RIFF body (odd chunks carry
// their pad byte), "fmt " must come before "data", and both must be present. Formats: PCM (1),
// IEEE float (3) and the extensible form (0xFFFE) of either.
//
// Ogg Vorbis is read by libvorbisfile, other formats (MP3 through mpg123, FLAC, Ogg streams of
// other codecs, ...) by libsndfile, each over an in-memory stream (they never see a file). A
// compressed stream's frame count is taken from the decoder only when it knows it from the
// headers; otherwise, and whenever the stream does not decode to its end, the frames are
// counted by decoding, so a cut-short or damaged file is an error rather than a wrong length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/asset.h"

namespace lt {

class AudioClip : public Asset {
  LT_OBJECT(AudioClip)
 public:
  // Throws AssetError naming `name` and the fault (for WAV the chunk and the offset).
  static Handle<AudioClip> Decode(std::string_view bytes, std::string name);
  // A clip without a file: `lengthSamples` frames of `channels` at `frequency` Hz. Throws
  // std::invalid_argument for a negative length, 1..64 channels or 1..1 000 000 Hz missed.
  static Handle<AudioClip> Create(std::string name, int64_t lengthSamples, int channels, int frequency);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one sample of every channel).
  int64_t samples() const { return samples_; }
  // Seconds, in double: the play clock of an audio source compares against it.
  double lengthSeconds() const { return frequency_ > 0 ? static_cast<double>(samples_) / frequency_ : 0.0; }
  float length() const { return static_cast<float>(lengthSeconds()); }
  int bitsPerSample() const { return bits_; }
  bool isFloat() const { return float_; }
  // "wav", "ogg", "mp3", "flac", ... (the container libsndfile named), "none" for Create.
  const std::string& format() const { return format_; }

 private:
  static Handle<AudioClip> DecodeWav(std::string_view wav, std::string name);
  static Handle<AudioClip> DecodeWithSndfile(std::string_view bytes, std::string name);
  // None when the Ogg stream holds another codec than Vorbis.
  static Handle<AudioClip> DecodeVorbis(std::string_view bytes, std::string name);

  int channels_ = 0;
  int frequency_ = 0;
  int64_t samples_ = 0;
  int bits_ = 0;
  bool float_ = false;
  std::string format_;
};

}  // namespace lt
