/*
 * Chooses a decoder from the first four bytes of a sound and reads WAV headers itself. The result
 * is a clip that holds only the format and the frame count. The WAV reader walks the chunks from
 * the RIFF header up to the first "data" chunk, checking each size against the bytes left before
 * reading inside it. Ogg data is offered to the Vorbis decoder first and passes to libsndfile when
 * that returns none.
 */
#include "engine/assets/audio_clip.h"

#include <stdexcept>

namespace lt {

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters; the caller must have
// checked that four bytes exist at `at`. The unsigned char cast stops bytes from 0x80 up being
// sign-extended.
uint32_t Le32(std::string_view b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}
uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

[[noreturn]] void Fail(const std::string& name, const std::string& what, size_t offset) {
  detail::ThrowAsset(name, what + " (offset " + std::to_string(offset) + ")");
}

}  // namespace

// Empty input goes to DecodeWav as well, whose header check then throws.
Handle<AudioClip> AudioClip::Decode(std::string_view bytes, std::string name) {
  // A file that starts as RIFF is a WAV file and is held to the RIFF rules; anything else is
  // for libsndfile to recognise.
  if (bytes.empty() || (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF")) return DecodeWav(bytes, std::move(name));
  // The name is copied here, not moved, because libsndfile still needs it when this returns none.
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS")
    if (Handle<AudioClip> clip = DecodeVorbis(bytes, name)) return clip;
  return DecodeWithSndfile(bytes, std::move(name));
}

// Arguments are checked before the clip is made; a length of zero is accepted.
Handle<AudioClip> AudioClip::Create(std::string name, int64_t lengthSamples, int channels, int frequency) {
  if (lengthSamples < 0)
    throw std::invalid_argument("AudioClip.Create: negative length " + std::to_string(lengthSamples));
  if (channels < 1 || channels > 64)
    throw std::invalid_argument("AudioClip.Create: bad channel count " + std::to_string(channels));
  if (frequency < 1 || frequency > 1000000)
    throw std::invalid_argument("AudioClip.Create: bad frequency " + std::to_string(frequency));
  Handle<AudioClip> clip = MakeObject<AudioClip>();
  clip->set_name(std::move(name));
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->samples_ = lengthSamples;
  clip->bits_ = 32;
  clip->float_ = true;
  clip->format_ = "none";
  return clip;
}

Handle<AudioClip> AudioClip::DecodeWav(std::string_view wav, std::string name) {
  if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE")
    Fail(name, "not a WAV file: no RIFF/WAVE header", 0);
  // Held in 64 bits so that adding 8 cannot wrap: 0xFFFFFFFF + 8 in 32 bits would be 7 and pass
  // the test. The size excludes the first 8 bytes but counts "WAVE", hence the minimum of 4.
  uint64_t riffSize = Le32(wav, 4);
  if (riffSize < 4 || riffSize + 8 > wav.size())
    Fail(name, "bad RIFF size " + std::to_string(riffSize) + " for a file of " + std::to_string(wav.size()) + " bytes",
         4);
  // Bytes after the RIFF body are ignored.
  const size_t end = static_cast<size_t>(riffSize) + 8;
  size_t pos = 12;
  bool haveFmt = false, haveData = false;
  int channels = 0, frequency = 0, bits = 0, blockAlign = 0;
  bool isFloat = false;
  uint64_t dataSize = 0;
  while (pos < end && !haveData) {
    if (end - pos < 8) Fail(name, "truncated chunk header", pos);
    std::string id(wav.substr(pos, 4));
    uint64_t size = Le32(wav, pos + 4);
    // The header test above guarantees 8 bytes, so this subtraction cannot go below zero.
    if (size > end - pos - 8)
      Fail(name, "chunk \"" + id + "\" size " + std::to_string(size) + " runs past the RIFF body", pos + 4);
    size_t body = pos + 8;
    if (id == "fmt ") {
      if (haveFmt) Fail(name, "second \"fmt \" chunk", pos);
      if (size < 16) Fail(name, "\"fmt \" chunk of " + std::to_string(size) + " bytes (16 at least)", pos + 4);
      uint16_t format = Le16(wav, body);
      channels = Le16(wav, body + 2);
      uint32_t rate = Le32(wav, body + 4);
      blockAlign = Le16(wav, body + 12);
      bits = Le16(wav, body + 14);
      if (format == 0xFFFE) {
        if (size < 40) Fail(name, "extensible \"fmt \" chunk shorter than 40 bytes", pos + 4);
        format = Le16(wav, body + 24);  // first two bytes of the sub-format GUID
      }
      if (format != 1 && format != 3) Fail(name, "unsupported WAV format " + std::to_string(format), body);
      isFloat = format == 3;
      if (channels < 1 || channels > 64) Fail(name, "bad channel count " + std::to_string(channels), body + 2);
      if (rate == 0 || rate > 1000000) Fail(name, "bad sample rate " + std::to_string(rate), body + 4);
      frequency = static_cast<int>(rate);
      if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        Fail(name, "bad bits per sample " + std::to_string(bits), body + 14);
      // Stereo at 16 bits must give 4. With channels and bits already checked, a match also means
      // blockAlign is at least 1, so the modulo and division by it further on never divide by
      // zero.
      if (blockAlign != channels * bits / 8)
        Fail(name, "block align " + std::to_string(blockAlign) + " does not match channels and bits", body + 12);
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) Fail(name, "\"data\" chunk before \"fmt \"", pos);
      if (size % static_cast<uint64_t>(blockAlign) != 0)
        Fail(name, "\"data\" size " + std::to_string(size) + " is not a whole number of frames", pos + 4);
      dataSize = size;
      haveData = true;
    }
    // Chunks of other kinds are skipped here. An odd size adds a pad byte: a body at 20 with size
    // 5 puts the next chunk at 26. If the last chunk lacks its pad, pos lands one past end and the
    // loop stops.
    pos = body + static_cast<size_t>(size) + (size & 1);
  }
  if (!haveFmt) Fail(name, "no \"fmt \" chunk", pos);
  if (!haveData) Fail(name, "no \"data\" chunk", pos);
  Handle<AudioClip> clip = MakeObject<AudioClip>();
  // The name is moved only now, after the last check that could need it for a message.
  clip->set_name(std::move(name));
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->bits_ = bits;
  clip->float_ = isFloat;
  // 176400 bytes at a block align of 4 are 44100 frames.
  clip->samples_ = static_cast<int64_t>(dataSize / static_cast<uint64_t>(blockAlign));
  clip->format_ = "wav";
  return clip;
}

}  // namespace lt
