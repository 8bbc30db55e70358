// Sound files made by libsndfile in memory for tests: WAV, Ogg Vorbis, MP3 or FLAC of a tone.
// Header-only: an executable that includes it links libsndfile (through engine_assets).
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace lt::test {

enum class SoundFormat { Wav, Ogg, Mp3, Flac };

namespace sound_detail {
// A file in memory for libsndfile's callbacks, which receive it as their void pointer. All of them
// share `pos`, as reads and writes of a real file share one offset.
struct Sink {
  std::string bytes;
  sf_count_t pos = 0;
};
inline sf_count_t Len(void* u) { return static_cast<sf_count_t>(static_cast<Sink*>(u)->bytes.size()); }
// A target before the start gives -1 and leaves `pos` alone; one past the end is accepted. With 10
// bytes, SEEK_END and -4 lead to 6.
inline sf_count_t Seek(sf_count_t off, int whence, void* u) {
  auto* s = static_cast<Sink*>(u);
  sf_count_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? Len(u) : 0;
  if (base + off < 0) return -1;
  s->pos = base + off;
  return s->pos;
}
inline sf_count_t Read(void* out, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  // `pos` may lie past the end after a seek, hence the floor of 0. With 10 bytes and `pos` 8, a
  // request for 5 yields 2.
  sf_count_t have = std::max<sf_count_t>(0, Len(u) - s->pos);
  n = std::min(n, have);
  std::copy_n(s->bytes.data() + s->pos, n, static_cast<char*>(out));
  s->pos += n;
  return n;
}
inline sf_count_t Write(const void* in, sf_count_t n, void* u) {
  auto* s = static_cast<Sink*>(u);
  // Grows only when needed, so going back to fill in a header overwrites bytes without cutting the
  // tail. Writing 4 at 8 of 10 bytes grows it to 12.
  if (static_cast<size_t>(s->pos + n) > s->bytes.size()) s->bytes.resize(static_cast<size_t>(s->pos + n));
  std::copy_n(static_cast<const char*>(in), n, s->bytes.data() + s->pos);
  s->pos += n;
  return n;
}
inline sf_count_t Tell(void* u) { return static_cast<Sink*>(u)->pos; }
}  // namespace sound_detail

// `frames` frames of a 440 Hz tone at `rate` Hz on `channels` channels.
inline std::string SoundBytes(SoundFormat format, int rate, int channels, int frames) {
  using namespace sound_detail;
  // For writing, libsndfile takes rate, channels and format from here, so all three are set before
  // opening.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  switch (format) {
    case SoundFormat::Wav:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
    case SoundFormat::Ogg:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
    case SoundFormat::Mp3:
      info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
      break;
    case SoundFormat::Flac:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
  }
  Sink sink;
  // Positional: the order must match the fields of SF_VIRTUAL_IO.
  SF_VIRTUAL_IO io{Len, Seek, Read, Write, Tell};
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!f) throw std::runtime_error(std::string("libsndfile cannot write the test sound: ") + sf_strerror(nullptr));
  // Samples are interleaved: in stereo, frame 3 of channel 1 sits at 3 * 2 + 1 = 7.
  std::vector<float> buf(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      buf[static_cast<size_t>(i * channels + c)] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * i / rate));
  sf_writef_float(f, buf.data(), frames);
  // Closing flushes the encoder and completes the header, so `bytes` is whole only after this.
  sf_close(f);
  return sink.bytes;
}

}  // namespace lt::test
