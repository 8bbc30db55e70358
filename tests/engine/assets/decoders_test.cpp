// Decoders of the binary asset kinds: PNG and JPEG textures and WAV clips, from fixtures built
// here (images written with stb_image_write, WAV bytes assembled by hand), and tables of damaged input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/audio_clip.h"
#include "engine/assets/text_asset.h"
#include "engine/assets/texture.h"
#include "engine/core/settings.h"

#include "tests/support/test_files.h"
#include "tests/support/test_media.h"

namespace lt::test {
namespace {

// Builds valid image and WAV bytes in memory, damages chosen bytes, and checks either the decoded
// asset or the message of the AssetError. The tables of bad input share one path: a case gives the
// bytes and a fragment of the expected message, ExpectAssetError turns the throw into text, and
// the test looks in that text for the asset name and the fragment. PNG edits meant to get past the
// checksum go through PutBe32 first and FixCrc second, because the CRC covers the edited bytes.
// The pixel limit and the settings outlive a test, so the test that changes them puts them back.
std::string Png(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  return PngBytes(w, h, channels, pixels);
}

// A 3x2 RGBA image whose pixels encode their own coordinates.
std::string SmallRgba() {
  // Red is x * 80, green is y * 200, blue is fixed and alpha is 255 - x, so pixel (2, 1) holds
  // 160, 200, 7, 253. The largest products, 160 and 200, still fit in a byte, and no two pixels
  // are alike, so a swapped axis or channel shows up in the checks.
  std::vector<uint8_t> px;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) px.insert(px.end(), {uint8_t(x * 80), uint8_t(y * 200), 7, uint8_t(255 - x)});
  return Png(3, 2, 4, px);
}

// Overwrites four bytes in place, most significant first, which is how PNG stores its integers.
// The string does not grow, so at + 4 must lie within it.
void PutBe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Rewrites the CRC of the chunk starting at `at` so that only the change under test is wrong.
void FixCrc(std::string& s, size_t at) {
  // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise be
  // sign-extended and spoil the length.
  uint32_t len = (uint8_t(s[at]) << 24) | (uint8_t(s[at + 1]) << 16) | (uint8_t(s[at + 2]) << 8) | uint8_t(s[at + 3]);
  // A PNG chunk is length, type, data, CRC, and the CRC covers type and data but not the length,
  // hence the start at + 4 and the len + 4 bytes. For the 13-byte IHDR at 8 that is 17 bytes from
  // offset 12, with the result stored at 29. The length field must already be right, since it sets
  // both the range that is read and the place that is written.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(s.data() + at + 4), len + 4);
  PutBe32(s, at + 8 + len, static_cast<uint32_t>(crc));
}

// Hands the message back so the caller can check its parts. If fn returns normally, a non-fatal
// failure is recorded and the test goes on with an empty message. Exceptions of other types are
// not caught here and end the test.
std::string ExpectAssetError(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const AssetError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no AssetError";
  return {};
}

TEST(TextAssetTest, KeepsBytesUnchanged) {
  // The explicit length of 13 keeps the zero byte inside the string; built from the bare literal
  // it would stop after the 6 bytes of "line1\n". The 0xff byte is not valid UTF-8, so a text
  // conversion on the way would show as a difference.
  std::string bytes("line1\n\0\xff tail", 13);
  Handle<TextAsset> t = TextAsset::Decode(bytes, "cfg/main.lua.bytes");
  EXPECT_EQ(t->bytes(), bytes);
  EXPECT_EQ(t->text().size(), 13u);
  EXPECT_EQ(t->name(), "cfg/main.lua.bytes");
}

TEST(TextureTest, DecodesEveryChannelLayout) {
  Handle<Texture2D> t = Texture2D::Decode(SmallRgba(), "icon.png");
  EXPECT_EQ(t->name(), "icon.png");
  EXPECT_EQ(t->width(), 3);
  EXPECT_EQ(t->height(), 2);
  EXPECT_EQ(t->format(), TextureFormat::RGBA32);
  // 3 x 2 pixels at 4 bytes each.
  EXPECT_EQ(t->pixels().size(), 24u);
  // GetPixelRGBA packs red into the top byte and alpha into the lowest, so this pixel reads
  // 0xa0c807fd. y = 1 is the second row in the order the pixels were written.
  EXPECT_EQ(t->GetPixelRGBA(2, 1), (160u << 24) | (200u << 16) | (7u << 8) | 253u);
  EXPECT_EQ(t->GetPixelRGBA(0, 0), (0u << 24) | (0u << 16) | (7u << 8) | 255u);
  // x = 3 equals the width and is the first column out of range.
  EXPECT_THROW(t->GetPixelRGBA(3, 0), std::out_of_range);

  struct Case {
    int channels;
    TextureFormat format;
    uint32_t first;
  };
  // Channels absent from the file are filled in on reading. One channel is grey, repeated into
  // red, green and blue with alpha 255; with two channels the second becomes alpha (0x10101020)
  // although the format is called RG16; three channels get alpha 255.
  for (Case c : {Case{1, TextureFormat::R8, 0x101010ffu}, Case{2, TextureFormat::RG16, 0x10101020u},
                 Case{3, TextureFormat::RGB24, 0x102030ffu}}) {
    SCOPED_TRACE(c.channels);
    std::vector<uint8_t> px;
    // Channel k of each pixel holds 0x10 * (k + 1), so the packed value shows which channel landed
    // in which byte.
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < c.channels; ++k) px.push_back(uint8_t(0x10 * (k + 1)));
    Handle<Texture2D> g = Texture2D::Decode(Png(2, 2, c.channels, px), "g.png");
    EXPECT_EQ(g->format(), c.format);
    EXPECT_EQ(g->channels(), c.channels);
    EXPECT_EQ(g->GetPixelRGBA(1, 1), c.first);
  }
}

TEST(TextureTest, RejectsDamagedFiles) {
  const std::string good = SmallRgba();
  // The PNG signature takes 8 bytes, so the IHDR chunk starts at 8. Its length and type take 8
  // more, which puts the width at 16 and the height at 20.
  const size_t ihdr = 8, ihdrData = 16;
  // The search finds the type field; the chunk itself begins with the four length bytes before it.
  size_t idat = good.find("IDAT") - 4;
  struct Case {
    const char* label;
    // The makers capture good and idat by reference and run later in the loop, so both must
    // outlive the table.
    std::function<std::string()> make;
    const char* expect;
  };
  std::vector<Case> cases = {
      {"empty", [] { return std::string(); }, "bad signature (offset 0)"},
      {"not png", [] { return std::string("GIF89a........"); }, "bad signature"},
      {"signature only", [&] { return good.substr(0, 8); }, "chunk header cut short (offset 8)"},
      {"cut inside IDAT", [&] { return good.substr(0, idat + 12); }, "\"IDAT\""},
      {"no IEND", [&] { return good.substr(0, good.size() - 12); }, "cut short"},
      {"flipped data byte",
       [&] {
         std::string s = good;
         // Chunk data starts at idat + 8, so this flips one bit in the second data byte. The
         // stored CRC is left as it was, and that mismatch is what must be reported.
         s[idat + 9] ^= 0x40;
         return s;
       },
       "CRC mismatch in chunk \"IDAT\""},
      {"huge chunk length",
       [&] {
         std::string s = good;
         // This length is so close to 2^32 that adding the chunk's offset in 32 bits would wrap
         // round to a small number. The bounds check has to hold for such values too.
         PutBe32(s, idat, 0xfffffff0u);
         return s;
       },
       "runs past the end"},
      {"zero width",
       [&] {
         std::string s = good;
         PutBe32(s, ihdrData, 0);
         FixCrc(s, ihdr);
         return s;
       },
       "zero width"},
      {"giant image",
       [&] {
         std::string s = good;
         // 100000 x 100000 is 10,000,000,000 pixels, more than a 32-bit product can hold, so the
         // size check must not multiply in 32 bits.
         PutBe32(s, ihdrData, 100000);
         PutBe32(s, ihdrData + 4, 100000);
         FixCrc(s, ihdr);
         return s;
       },
       "too large: 100000x100000"},
      {"IDAT first",
       [&] {
         std::string s = good;
         // Offset 12 is the type field of the first chunk. The length and the 13 data bytes stay
         // valid, so only the type is wrong.
         s.replace(12, 4, "IDAT");
         FixCrc(s, ihdr);
         return s;
       },
       "not a 13-byte IHDR"},
      {"inflate garbage",
       [&] {
         std::string s = good;
         // These six bytes include the two-byte zlib header, whose compression method becomes 5
         // instead of 8 (deflate). With the CRC renewed, the chunk itself passes and the failure
         // comes from inflating.
         for (size_t i = idat + 8; i < idat + 14; ++i) s[i] = '\x55';
         FixCrc(s, idat);
         return s;
       },
       "does not decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string msg = ExpectAssetError([&] { Texture2D::Decode(c.make(), "ui/bad.png"); });
    EXPECT_NE(msg.find("ui/bad.png: "), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
  }
}

// A chunk of `type` carrying `data`, with its CRC.
std::string Chunk(const std::string& type, const std::string& data) {
  // Assembles length, type, data and four placeholder bytes for the CRC. The length has to be
  // written before FixCrc runs, because FixCrc reads it to find the data and the CRC slot. With
  // empty data the result is 12 bytes long.
  std::string c(4, '\0');
  PutBe32(c, 0, static_cast<uint32_t>(data.size()));
  c += type + data + std::string(4, '\0');
  FixCrc(c, 0);
  return c;
}

// Restores the process-wide pixel limit when a test changes it.
struct MaxPixelsGuard {
  // As a destructor this also runs when an ASSERT leaves the test early, so a lowered limit does
  // not reach later tests. It removes the override and does not bring back an earlier one.
  ~MaxPixelsGuard() { Texture2D::ClearMaxPixels(); }
};

TEST(TextureTest, DecodesUnusualButValidChunkLayouts) {
  const std::string good = SmallRgba();
  const size_t idat = good.find("IDAT") - 4;
  const uint32_t idatLen = (uint8_t(good[idat]) << 24) | (uint8_t(good[idat + 1]) << 16) |
                           (uint8_t(good[idat + 2]) << 8) | uint8_t(good[idat + 3]);
  const std::string zdata = good.substr(idat + 8, idatLen);
  // head ends just before the IDAT chunk and tail starts just after it; the 12 covers the length,
  // type and CRC fields around the data. Putting other chunks between the two gives a complete
  // file again.
  const std::string head = good.substr(0, idat), tail = good.substr(idat + 12 + idatLen);
  struct Case {
    const char* label;
    std::string png;
  };
  std::string split = head;
  // Wraps every byte of the compressed stream in its own chunk, so even the two-byte zlib header
  // is split across chunks.
  for (char b : zdata) split += Chunk("IDAT", std::string(1, b));
  split += tail;
  // Consecutive IDAT chunks form one zlib stream, so empty or tiny ones must not change the
  // picture. The tEXt chunk may be skipped by a decoder, and its 10 bytes are the 7 of the
  // keyword, a zero and 2 of text.
  const Case cases[] = {
      {"empty IDAT first", head + Chunk("IDAT", "") + Chunk("IDAT", zdata) + tail},
      {"empty IDAT last", head + Chunk("IDAT", zdata) + Chunk("IDAT", "") + tail},
      {"one-byte IDATs", split},
      {"ancillary chunk before the data", head + Chunk("tEXt", std::string("Comment\0hi", 10)) + good.substr(idat)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Handle<Texture2D> t = Texture2D::Decode(c.png, "web/avatar.png");
    // Stops here on a wrong size, because reading pixel (2, 1) of a smaller image would throw
    // instead of giving a clear failure.
    ASSERT_EQ(t->width(), 3);
    ASSERT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixelRGBA(2, 1), (160u << 24) | (200u << 16) | (7u << 8) | 253u);
  }
}

TEST(TextureTest, DecodesJpegInItsOwnLayout) {
  std::vector<uint8_t> px;
  // JPEG is lossy. A single flat colour leaves little to lose, so the checks below can allow a
  // difference of just 3 per channel.
  for (int i = 0; i < 16 * 8; ++i) px.insert(px.end(), {200, 40, 90});
  Handle<Texture2D> t = Texture2D::Decode(JpegBytes(16, 8, 3, px), "web/photo.jpg");
  EXPECT_EQ(t->name(), "web/photo.jpg");
  ASSERT_EQ(t->width(), 16);
  ASSERT_EQ(t->height(), 8);
  EXPECT_EQ(t->format(), TextureFormat::RGB24);
  ASSERT_EQ(t->pixels().size(), size_t{16} * 8 * 3);
  // Pixel 5 of the first row, at three bytes per pixel.
  EXPECT_NEAR(t->pixels()[5 * 3 + 0], 200, 3);
  EXPECT_NEAR(t->pixels()[5 * 3 + 1], 40, 3);
  EXPECT_NEAR(t->pixels()[5 * 3 + 2], 90, 3);

  // A one-component JPEG (the fuzz seed: 8x8, grey level 5x + 9y) stays grey.
  Handle<Texture2D> g =
      Texture2D::Decode(ReadAll(std::string(LANTHORN_SOURCE_DIR) + "/fuzz/corpus/image/grey.jpg"), "grey.jpg");
  ASSERT_EQ(g->width(), 8);
  EXPECT_EQ(g->format(), TextureFormat::R8);
  ASSERT_EQ(g->pixels().size(), 64u);
  // Index 2 * 8 + 5 is x = 5, y = 2, whose grey level is 25 + 18 = 43, give or take 4 for the
  // lossy coding.
  EXPECT_NEAR(g->pixels()[2 * 8 + 5], 5 * 5 + 2 * 9, 4);
}

TEST(TextureTest, RefusesImagesAboveThePixelLimitFromTheirHeader) {
  MaxPixelsGuard guard;
  const std::string png = SmallRgba();  // 3x2
  const std::string jpg = JpegBytes(4, 4, 3, std::vector<uint8_t>(48, 100));
  // Zero is refused and does not mean "no limit".
  EXPECT_THROW(Texture2D::SetMaxPixels(0), std::invalid_argument);

  // The limit is inclusive: the 3x2 image has 6 pixels, passes at 6 and fails at 5. The 4x4 JPEG
  // repeats this at 16 and 15.
  Texture2D::SetMaxPixels(6);
  EXPECT_EQ(Texture2D::Decode(png, "a.png")->width(), 3);
  Texture2D::SetMaxPixels(5);
  std::string msg = ExpectAssetError([&] { Texture2D::Decode(png, "ui/big.png"); });
  EXPECT_NE(msg.find("ui/big.png: PNG too large: 3x2"), std::string::npos) << msg;
  Texture2D::SetMaxPixels(16);
  EXPECT_EQ(Texture2D::Decode(jpg, "a.jpg")->width(), 4);
  Texture2D::SetMaxPixels(15);
  msg = ExpectAssetError([&] { Texture2D::Decode(jpg, "web/big.jpg"); });
  EXPECT_NE(msg.find("web/big.jpg: JPEG too large: 4x4"), std::string::npos) << msg;

  // Without an override the limit is the image_max_pixels setting.
  Texture2D::ClearMaxPixels();
  // Kept as an optional so that a setting that was absent can be told from one that had a value.
  const std::optional<std::string> before = Settings::Find("image_max_pixels");
  Settings::Set("image_max_pixels", "5");
  msg = ExpectAssetError([&] { Texture2D::Decode(png, "ui/big.png"); });
  EXPECT_NE(msg.find("PNG too large: 3x2"), std::string::npos) << msg;
  // The setting is accepted when stored and refused when a decode reads it, so the message carries
  // both the asset name and the setting name.
  Settings::Set("image_max_pixels", "0");
  msg = ExpectAssetError([&] { Texture2D::Decode(png, "ui/any.png"); });
  EXPECT_NE(msg.find("ui/any.png: setting image_max_pixels"), std::string::npos) << msg;
  // A setting that was absent is written back as the default limit, which gives the same MaxPixels
  // as having none.
  Settings::Set("image_max_pixels", before.value_or(std::to_string(kMaxTexturePixels)));
  EXPECT_EQ(Texture2D::MaxPixels(), before ? std::stoll(*before) : kMaxTexturePixels);

  // Declared sizes far beyond the data, within the side limit: refused before allocating.
  Texture2D::SetMaxPixels(kMaxTexturePixels);
  std::string hugePng = png;
  // Offsets 16 and 20 are the IHDR width and height. 16384 x 16384 is 268,435,456 pixels, a full
  // GiB as RGBA, while the file still carries the data of 3x2.
  PutBe32(hugePng, 16, 16384);
  PutBe32(hugePng, 20, 16384);
  FixCrc(hugePng, 8);
  msg = ExpectAssetError([&] { Texture2D::Decode(hugePng, "ui/huge.png"); });
  EXPECT_NE(msg.find("too large: 16384x16384"), std::string::npos) << msg;
  std::string hugeJpg = jpg;
  // 0xff 0xc0 is the baseline frame header. After the marker come two bytes of length and one of
  // precision, then the height at + 5 and the width at + 7, both big-endian. 0x4000 is 16384, and
  // JPEG has no checksum to renew.
  size_t sof = hugeJpg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  hugeJpg[sof + 5] = '\x40';  // height 16384
  hugeJpg[sof + 6] = '\x00';
  hugeJpg[sof + 7] = '\x40';  // width 16384
  hugeJpg[sof + 8] = '\x00';
  msg = ExpectAssetError([&] { Texture2D::Decode(hugeJpg, "web/huge.jpg"); });
  EXPECT_NE(msg.find("too large: 16384x16384"), std::string::npos) << msg;
}

TEST(TextureTest, RefusesEveryTruncationOfAnImage) {
  std::vector<uint8_t> px;
  // The value wraps at 256 and varies from byte to byte, so the compressed data stays long enough
  // for many cuts to land inside it.
  for (int i = 0; i < 16 * 16 * 3; ++i) px.push_back(static_cast<uint8_t>(i * 7));
  struct Case {
    const char* label;
    std::string bytes;
  };
  const Case cases[] = {{"png", PngBytes(16, 16, 3, px)}, {"jpeg", JpegBytes(16, 16, 3, px)}};
  for (const Case& c : cases) {
    // Shows that the whole file decodes; otherwise the cuts below could fail for some other reason
    // and still pass the test.
    ASSERT_EQ(Texture2D::Decode(c.bytes, "whole")->width(), 16) << c.label;
    // Runs from the empty file up to the file without its last byte, so losing even that one byte
    // must be reported.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.label) + " cut at " + std::to_string(cut));
      std::string msg = ExpectAssetError([&] { Texture2D::Decode(c.bytes.substr(0, cut), "web/cut.img"); });
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the asset name.
      EXPECT_EQ(msg.rfind("web/cut.img: ", 0), 0u) << msg;
    }
  }
}

// A canonical WAV file; `extra` chunks go between "fmt " and "data".
struct Wav {
  // The defaults describe half a second of 16-bit stereo PCM: 11025 frames at 22050 per second.
  // Format 1 is PCM and 3 is floating point.
  uint16_t format = 1, channels = 2, bits = 16;
  uint32_t rate = 22050;
  uint32_t frames = 11025;
  std::string extra;
  std::string Build() const {
    // Appends the low n bytes of v, least significant first, as RIFF stores its integers.
    auto le = [](std::string& s, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    // Bytes per frame across all channels: 2 * 16 / 8 = 4 by default. With no channels it is 0,
    // and the data chunk comes out empty.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string body = "WAVE";
    body += "fmt ";
    le(body, 16, 4);
    le(body, format, 2);
    le(body, channels, 2);
    le(body, rate, 4);
    le(body, rate * align, 4);
    le(body, align, 2);
    le(body, bits, 2);
    body += extra;
    body += "data";
    le(body, frames * align, 4);
    body.append(static_cast<size_t>(frames) * align, '\0');
    std::string out = "RIFF";
    // The RIFF size counts what follows its own eight-byte header, so it can be written only once
    // the body is complete. By default that is 4 + 24 + 8 + 44100 = 44136 for a file of 44144
    // bytes.
    le(out, static_cast<uint32_t>(body.size()), 4);
    return out + body;
  }
};

TEST(AudioClipTest, ReadsHeaderValues) {
  struct Case {
    Wav wav;
    int channels, frequency;
    int64_t samples;
    float length;
  };
  Wav mono8{1, 1, 8, 8000, 4000, ""};
  Wav floatStereo{3, 2, 32, 48000, 96000, ""};
  // The LIST size says 3 but its body takes 4 bytes, since RIFF chunks start at even offsets. A
  // reader that skipped only 3 would look for "data" one byte too early.
  Wav withList;
  withList.extra = std::string("LIST\x03\0\0\0abc\0", 12);  // odd chunk with its pad byte
  for (const Case& c : {Case{Wav{}, 2, 22050, 11025, 0.5f}, Case{mono8, 1, 8000, 4000, 0.5f},
                        Case{floatStereo, 2, 48000, 96000, 2.0f}, Case{withList, 2, 22050, 11025, 0.5f}}) {
    Handle<AudioClip> clip = AudioClip::Decode(c.wav.Build(), "hit");
    EXPECT_EQ(clip->name(), "hit");
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.frequency);
    // samples counts frames and not single values per channel, so the length is samples /
    // frequency: 96000 / 48000 = 2 s for the stereo clip.
    EXPECT_EQ(clip->samples(), c.samples);
    EXPECT_FLOAT_EQ(clip->length(), c.length);
  }
  Wav empty;
  // A data chunk of size 0 is valid and gives a clip of length 0, not an error.
  empty.frames = 0;
  EXPECT_EQ(AudioClip::Decode(empty.Build(), "silence")->length(), 0.0f);
}

TEST(AudioClipTest, RejectsBadChunks) {
  const std::string good = Wav{}.Build();
  // Takes the string by value and returns the changed copy, so good stays intact for the next
  // case. The byte order is little-endian, unlike PutBe32.
  auto put32 = [](std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  Wav adpcm;
  adpcm.format = 2;
  Wav noChannels;
  noChannels.channels = 0;
  Wav bits12;
  bits12.bits = 12;
  // The size field follows the four letters of the chunk id, at offset 40 in this layout.
  size_t dataSize = good.find("data") + 4;
  struct Case {
    const char* label;
    std::string bytes;
    const char* expect;
  };
  // In the header from Build the RIFF size is at 4, the "fmt " size at 16, the block align at 32
  // and the data size at 40. Writing good.size() as the RIFF size is 8 too many, because that
  // field leaves out its own header.
  std::vector<Case> cases = {
      {"empty", "", "no RIFF/WAVE header (offset 0)"},
      {"wrong form", std::string("RIFF\x04\0\0\0AVI ", 12), "no RIFF/WAVE header"},
      {"riff size past end", put32(good, 4, static_cast<uint32_t>(good.size())), "bad RIFF size"},
      {"riff size max", put32(good, 4, 0xffffffffu), "bad RIFF size"},
      {"data size past end", put32(good, dataSize, 0x7ffffff0u),
       "chunk \"data\" size 2147483632 runs past the RIFF body"},
      {"fmt size past end", put32(good, 16, 0xffffff00u), "chunk \"fmt \""},
      {"short fmt", put32(good, 16, 8), "\"fmt \" chunk of 8 bytes"},
      {"truncated file", good.substr(0, 30), "bad RIFF size"},
      {"compressed", adpcm.Build(), "unsupported WAV format 2"},
      {"no channels", noChannels.Build(), "bad channel count 0"},
      {"12 bits", bits12.Build(), "bad bits per sample 12"},
      {"block align",
       [&] {
         std::string s = good;
         // Low byte of the block align. Two channels of 16 bits need 4, so 3 contradicts the other
         // fields.
         s[32] = 3;
         return s;
       }(),
       "block align 3"},
      {"partial frame",
       [&] {
         // A data size of 44098 is 11024 frames and 2 bytes over. The RIFF size is lowered by the
         // same 2 bytes so that the data still ends with the RIFF body, which leaves the partial
         // frame as the fault.
         std::string s = put32(good, dataSize, 4 * 11025 - 2);
         return put32(s, 4, static_cast<uint32_t>(s.size() - 8 - 2));
       }(),
       "not a whole number of frames"},
      {"no data",
       [&] {
         // The first 36 bytes end right after the "fmt " chunk, and 36 - 8 = 28 is the RIFF size
         // that matches them.
         std::string s = good.substr(0, 36);
         return put32(s, 4, 28);
       }(),
       "no \"data\" chunk"},
      {"data before fmt",
       [&] {
         // The explicit length of 20 keeps the four zero bytes, which are the size of an empty
         // data chunk. The dots are then overwritten with the RIFF size, 12.
         std::string s("RIFF....WAVEdata\0\0\0\0", 20);
         return put32(s, 4, static_cast<uint32_t>(s.size() - 8));
       }(),
       "\"data\" chunk before \"fmt \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string msg = ExpectAssetError([&] { AudioClip::Decode(c.bytes, "sound_hit/hit"); });
    EXPECT_EQ(msg.rfind("sound_hit/hit: ", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
    EXPECT_NE(msg.find("(offset "), std::string::npos) << msg;
  }
}

}  // namespace
}  // namespace lt::test
