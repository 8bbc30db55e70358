// Clips of every format the engine reads, made by libsndfile, and damaged ones.
#include <gtest/gtest.h>

#include "engine/assets/audio_clip.h"
#include "tests/support/sound_files.h"

namespace lt::test {
namespace {

// Frames are counted per channel, so a stereo file of 44100 frames should report about 44100
// samples, not twice that.
TEST(AudioClipFormatsTest, ReadsLengthChannelsAndFrequencyOfEachFormat) {
  struct Case {
    SoundFormat format;
    const char* name;
    int rate, channels, frames;
  };
  // The lengths differ on purpose: 11025 frames at 22050 Hz are 0.5 s, and 66150 at 44100 Hz are
  // 1.5 s.
  for (const Case& c : {Case{SoundFormat::Wav, "wav", 22050, 1, 11025}, Case{SoundFormat::Ogg, "ogg", 44100, 2, 44100},
                        Case{SoundFormat::Mp3, "mp3", 22050, 1, 22050}, Case{SoundFormat::Mp3, "mp3", 44100, 2, 66150},
                        Case{SoundFormat::Flac, "flac", 16000, 1, 8000}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.rate) + "x" + std::to_string(c.channels));
    Handle<AudioClip> clip = AudioClip::Decode(SoundBytes(c.format, c.rate, c.channels, c.frames), "bgm");
    EXPECT_EQ(clip->name(), "bgm");
    EXPECT_EQ(clip->format(), c.name);
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.rate);
    // Compressed streams keep their exact length when the encoder wrote it (gapless headers);
    // allow a codec frame of slack all the same.
    EXPECT_NEAR(static_cast<double>(clip->samples()), c.frames, 1152.0);
    // The same slack expressed in seconds; at 22050 Hz, 1152 frames are about 0.05 s.
    EXPECT_NEAR(clip->length(), static_cast<double>(c.frames) / c.rate, 1152.0 / c.rate);
  }
}

TEST(AudioClipFormatsTest, DamagedFilesAreErrorsNamingTheAsset) {
  const std::string mp3 = SoundBytes(SoundFormat::Mp3, 22050, 1, 22050 * 2);
  const std::string ogg = SoundBytes(SoundFormat::Ogg, 22050, 1, 22050 * 2);
  std::string oggGarbled = ogg;
  // Overwrites the second half and keeps the first, so the file still starts as a proper Ogg
  // stream and the damage is met further in.
  for (size_t i = oggGarbled.size() / 2; i < oggGarbled.size(); ++i) oggGarbled[i] = static_cast<char>(i * 7);
  struct Case {
    const char* label;
    std::string bytes;
  };
  // A file cut in half must be an error too, not a shorter clip.
  for (const Case& c :
       {Case{"text", "this is no sound at all, just some words"}, Case{"zeros", std::string(4096, '\0')},
        Case{"mp3 cut to its header", mp3.substr(0, 200)}, Case{"mp3 cut in half", mp3.substr(0, mp3.size() / 2)},
        Case{"ogg cut in half", ogg.substr(0, ogg.size() / 2)}, Case{"ogg garbled", oggGarbled}}) {
    SCOPED_TRACE(c.label);
    try {
      Handle<AudioClip> clip = AudioClip::Decode(c.bytes, "sound_bgm.mp3");
      // If a damaged file is accepted, the format and length show what the decoder took it for.
      ADD_FAILURE() << "read as " << clip->format() << " of " << clip->samples() << " frames";
    } catch (const AssetError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("sound_bgm.mp3: ", 0), 0u) << e.what();
    }
  }
}

// Flipped bytes and cuts anywhere in real files: a clip or an AssetError, never anything else
// (the sanitizer builds watch the reads of the in-memory stream).
TEST(AudioClipFormatsTest, MutatedFilesGiveAClipOrAnError) {
  for (SoundFormat f : {SoundFormat::Mp3, SoundFormat::Ogg, SoundFormat::Flac}) {
    const std::string good = SoundBytes(f, 8000, 1, 4000);
    // A fixed seed, restarted for each format, gives the same mutations on every run, so a failure
    // can be repeated.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The assignment's
    // value is the new seed.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 150; ++i) {
      std::string bytes = good;
      if (i % 3 == 0) {
        // One round in three cuts the file to between 0 and size - 1 bytes, so an empty input is
        // possible.
        bytes.resize(next() % bytes.size());
      } else {
        // Other rounds write 1 to 8 bytes; i = 7 writes 8. Positions may repeat, so fewer bytes
        // may change.
        for (int k = 0; k < 1 + i % 8; ++k) bytes[next() % bytes.size()] = static_cast<char>(next());
      }
      try {
        Handle<AudioClip> clip = AudioClip::Decode(bytes, "m");
        // A mutation may leave a readable file, so success is allowed as long as the clip's
        // numbers make sense.
        EXPECT_GE(clip->samples(), 0);
        EXPECT_GE(clip->channels(), 1);
      } catch (const AssetError&) {
      }
    }
  }
}

TEST(AudioClipFormatsTest, CreateMakesAClipOfAGivenLength) {
  Handle<AudioClip> clip = AudioClip::Create("beep", 44100 * 3, 2, 44100);
  EXPECT_EQ(clip->name(), "beep");
  EXPECT_EQ(clip->samples(), 44100 * 3);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_FLOAT_EQ(clip->length(), 3.0f);
  // Zero samples are valid and give a length of 0, whereas -1 below is refused.
  EXPECT_EQ(AudioClip::Create("empty", 0, 1, 8000)->length(), 0.0f);
  struct Bad {
    int64_t samples;
    int channels, frequency;
  };
  // Each row breaks one argument: negative samples, 0 or 65 channels, and a frequency of 0 or
  // 2000000. These are caller errors, hence std::invalid_argument and not the AssetError used for
  // bad files.
  for (const Bad& b : {Bad{-1, 1, 8000}, Bad{10, 0, 8000}, Bad{10, 65, 8000}, Bad{10, 1, 0}, Bad{10, 1, 2000000}})
    EXPECT_THROW(AudioClip::Create("bad", b.samples, b.channels, b.frequency), std::invalid_argument);
}

}  // namespace
}  // namespace lt::test
