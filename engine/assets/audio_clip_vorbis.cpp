// Ogg Vorbis clips through libvorbisfile over an in-memory stream. Read here rather than by
// libsndfile, whose Vorbis reader leaves allocations behind on a damaged stream.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/assets/audio_clip.h"

namespace lt {

namespace {

struct MemoryStream {
  std::string_view bytes;
  size_t pos = 0;
};

size_t ReadFn(void* out, size_t size, size_t count, void* user) {
  auto* s = static_cast<MemoryStream*>(user);
  if (size == 0 || s->pos >= s->bytes.size()) return 0;
  const size_t items = std::min(count, (s->bytes.size() - s->pos) / size);
  std::memcpy(out, s->bytes.data() + s->pos, items * size);
  s->pos += items * size;
  return items;
}

int SeekFn(void* user, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(user);
  const ogg_int64_t size = static_cast<ogg_int64_t>(s->bytes.size());
  const ogg_int64_t base = whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos) : whence == SEEK_END ? size : 0;
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > size) return -1;
  s->pos = static_cast<size_t>(to);
  return 0;
}

long TellFn(void* user) { return static_cast<long>(static_cast<MemoryStream*>(user)->pos); }

struct Clear {
  OggVorbis_File* vf;
  ~Clear() { ov_clear(vf); }
};

}  // namespace

Handle<AudioClip> AudioClip::DecodeVorbis(std::string_view bytes, std::string name) {
  MemoryStream stream{bytes, 0};
  OggVorbis_File vf;
  ov_callbacks callbacks{ReadFn, SeekFn, nullptr, TellFn};
  // On failure the library has released everything itself.
  const int opened = ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks);
  if (opened == OV_ENOTVORBIS) {
    // Another codec in Ogg is libsndfile's (its first packet names it within the first page);
    // anything else is a Vorbis stream whose headers are damaged.
    const std::string_view head = bytes.substr(0, 256);
    if (head.find("OpusHead") != std::string_view::npos || head.find("\x7f"
                                                                     "FLAC") != std::string_view::npos)
      return nullptr;
    detail::ThrowAsset(name, "damaged Ogg stream (no Vorbis, Opus or FLAC headers)");
  }
  if (opened < 0)
    detail::ThrowAsset(name, "damaged Ogg Vorbis stream (headers unreadable, code " + std::to_string(opened) + ")");
  Clear clear{&vf};
  const vorbis_info* info = ov_info(&vf, -1);
  if (!info) detail::ThrowAsset(name, "damaged Ogg Vorbis stream (no stream information)");
  if (info->channels < 1 || info->channels > 64)
    detail::ThrowAsset(name, "bad channel count " + std::to_string(info->channels));
  if (info->rate < 1 || info->rate > 1000000) detail::ThrowAsset(name, "bad sample rate " + std::to_string(info->rate));
  // Frames counted by decoding, as for every compressed stream (see the header).
  int64_t frames = 0;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0)
      detail::ThrowAsset(name, "damaged sound data after " + std::to_string(frames) + " frames (Ogg Vorbis code " +
                                   std::to_string(n) + ")");
    frames += n;
  }
  const ogg_int64_t declared = ov_seekable(&vf) ? ov_pcm_total(&vf, -1) : OV_EINVAL;
  if (declared > 0 && frames + info->rate / 10 < declared)
    detail::ThrowAsset(name, "cut short: the stream gives " + std::to_string(declared) + " frames, the data " +
                                 std::to_string(frames));
  Handle<AudioClip> clip = MakeObject<AudioClip>();
  clip->set_name(std::move(name));
  clip->channels_ = info->channels;
  clip->frequency_ = static_cast<int>(info->rate);
  clip->samples_ = frames;
  clip->format_ = "ogg";
  return clip;
}

}  // namespace lt
