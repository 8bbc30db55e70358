// AudioClip: what the host needs of a WAV file: channels, frequency, sample frames and length.
// Nothing is mixed or played; the sample data itself is not kept.
//
// The RIFF walk reads only inside the buffer: the RIFF size must fit the buffer, every chunk
// size must fit what is left of the RIFF body (odd chunks carry their pad byte), "fmt " must
// come before "data", and both must be present. Formats: PCM (1), IEEE float (3) and the
// extensible form (0xFFFE) of either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/asset.h"

namespace lt {

class AudioClip : public Asset {
  LT_OBJECT(AudioClip)
 public:
  // Throws AssetError naming `name`, the chunk and the offset of the fault.
  static Handle<AudioClip> Decode(std::string_view wav, std::string name);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one sample of every channel).
  int64_t samples() const { return samples_; }
  float length() const { return frequency_ > 0 ? static_cast<float>(static_cast<double>(samples_) / frequency_) : 0.0f; }
  int bitsPerSample() const { return bits_; }
  bool isFloat() const { return float_; }

 private:
  int channels_ = 0;
  int frequency_ = 0;
  int64_t samples_ = 0;
  int bits_ = 0;
  bool float_ = false;
};

}  // namespace lt
