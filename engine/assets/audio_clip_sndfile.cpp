// The non-WAV half of AudioClip: libsndfile over an in-memory stream.
#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "engine/assets/audio_clip.h"

namespace lt {

namespace {

// The stream libsndfile reads from: the caller's bytes, never written.
struct MemoryStream {
  std::string_view bytes;
  sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? size : 0;
  sf_count_t to = base + offset;
  if (to < 0) return -1;
  s->pos = std::min(to, size);
  return s->pos;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  const sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
  if (count <= 0 || s->pos >= size) return 0;
  sf_count_t n = std::min(count, size - s->pos);
  std::copy_n(s->bytes.data() + s->pos, n, static_cast<char*>(out));
  s->pos += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryStream*>(user)->pos; }

struct Closer {
  SNDFILE* f;
  ~Closer() {
    if (f) sf_close(f);
  }
};

std::string MajorFormatName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
      return "wav";
    case SF_FORMAT_OGG:
      return "ogg";
    case SF_FORMAT_MPEG:
      return "mp3";
    case SF_FORMAT_FLAC:
      return "flac";
    case SF_FORMAT_AIFF:
      return "aiff";
    case SF_FORMAT_AU:
      return "au";
    case SF_FORMAT_CAF:
      return "caf";
    default:
      return "audio";
  }
}

}  // namespace

Handle<AudioClip> AudioClip::DecodeWithSndfile(std::string_view bytes, std::string name) {
  if (bytes.empty()) detail::ThrowAsset(name, "empty sound file");
  MemoryStream stream{bytes, 0};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &stream);
  if (!file)
    detail::ThrowAsset(name, std::string("not a sound file that can be read (WAV, OGG, MP3...), or a damaged one (") +
                                 sf_strerror(nullptr) + ")");
  Closer closer{file};
  if (info.channels < 1 || info.channels > 64)
    detail::ThrowAsset(name, "bad channel count " + std::to_string(info.channels));
  if (info.samplerate < 1 || info.samplerate > 1000000)
    detail::ThrowAsset(name, "bad sample rate " + std::to_string(info.samplerate));
  // Count the frames by decoding: compressed streams only say how long they are in optional
  // headers, and a cut-short or garbled stream is only found by reading it.
  std::vector<float> scratch(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
  int64_t frames = 0;
  for (;;) {
    sf_count_t n = sf_readf_float(file, scratch.data(), 4096);
    if (n <= 0) break;
    frames += n;
  }
  if (int err = sf_error(file); err != SF_ERR_NO_ERROR)
    detail::ThrowAsset(
        name, std::string("damaged sound data after ") + std::to_string(frames) + " frames: " + sf_strerror(file));
  if (frames == 0 && info.frames > 0) detail::ThrowAsset(name, "no sound data could be decoded");
  // A header that promises more than the stream holds means the file was cut short; a few
  // frames of decoder padding either way are not a fault.
  if (info.frames > 0 && info.frames != SF_COUNT_MAX && frames + info.samplerate / 10 < info.frames)
    detail::ThrowAsset(name, "cut short: the header gives " + std::to_string(info.frames) + " frames, the data " +
                                 std::to_string(frames));
  Handle<AudioClip> clip = MakeObject<AudioClip>();
  clip->set_name(std::move(name));
  clip->channels_ = info.channels;
  clip->frequency_ = info.samplerate;
  clip->samples_ = frames;
  clip->bits_ = 0;
  clip->float_ = false;
  clip->format_ = MajorFormatName(info.format);
  return clip;
}

}  // namespace lt
