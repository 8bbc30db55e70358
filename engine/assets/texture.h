// Texture2D: a decoded PNG or JPEG image. Pixels are kept in the image's own channel layout
// (grey, grey + alpha, RGB or RGBA, 8 bits a channel; 16-bit PNGs are reduced to 8 bits by
// dropping the low byte; palette PNGs become RGB, or RGBA when they carry transparency),
// rows top to bottom, tightly packed.
//
// Image bytes come from bundles and from the web and are hostile. PNG decoding walks the chunk
// list first: signature, every chunk length against the buffer, every chunk CRC, IHDR first
// with sane dimensions, an IDAT before IEND, and IEND present, so a truncated or corrupted
// file is reported with the offset of the faulty chunk. Only then is the image data handed to
// libpng; JPEG goes to libjpeg-turbo, and any warning it raises about damaged data (a file cut
// short, a corrupt segment) refuses the image rather than showing a half-grey picture. An
// image wider or taller than kMaxTextureSide, or with more pixels than MaxPixels(), is refused
// from its header, before any pixel memory is allocated.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/color.h"

namespace lt {

enum class TextureFormat : uint8_t { R8 = 1, RG16 = 2, RGB24 = 3, RGBA32 = 4 };
// How a sampler reads past the edges and between texels: kept for the renderer, never used here.
enum class TextureWrapMode : int { Repeat = 0, Clamp = 1 };
enum class FilterMode : int { Point = 0, Bilinear = 1, Trilinear = 2 };

inline constexpr int kMaxTextureSide = 16384;
// The default of MaxPixels() (the `image_max_pixels` setting).
inline constexpr int64_t kMaxTexturePixels = int64_t{64} * 1024 * 1024;

class Texture2D : public Asset {
  LT_OBJECT(Texture2D)
 public:
  // Decodes a PNG or a JPEG (told apart by their signatures). Throws AssetError naming `name`
  // (and, for PNG chunk faults, the offset of the fault).
  static Handle<Texture2D> Decode(std::string_view bytes, std::string name);

  // The largest width x height any decode accepts: the `image_max_pixels` setting (default
  // kMaxTexturePixels; a value below 1 makes MaxPixels throw std::invalid_argument naming it,
  // and every decode fail), unless SetMaxPixels gave one for the process. SetMaxPixels refuses
  // values below 1 with std::invalid_argument; ClearMaxPixels returns to the setting.
  static void SetMaxPixels(int64_t pixels);
  static void ClearMaxPixels();
  static int64_t MaxPixels();

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int channels() const { return static_cast<int>(format_); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The pixel at (x, y), y from the top, as RGBA (grey spread over RGB; alpha 255 when absent).
  // Out-of-range coordinates throw std::out_of_range.
  uint32_t GetPixelRGBA(int x, int y) const;

  // A texture made at run time: `width` x `height` (each 1..kMaxTextureSide, within
  // MaxPixels(); otherwise std::invalid_argument), all pixels black and transparent.
  static Handle<Texture2D> Create(int width, int height, TextureFormat format = TextureFormat::RGBA32,
                                  std::string name = "");
  // SetPixel/GetPixel count y from the BOTTOM row (as scripts of the usual engines do), unlike
  // GetPixelRGBA; out-of-range coordinates throw std::out_of_range. Values are clamped to 0..1
  // and rounded to 8 bits; channels the format lacks are dropped on write (alpha reads 1, grey
  // keeps the red channel). Apply hands the pixels to the renderer: here it only counts.
  void SetPixel(int x, int y, Color c);
  Color GetPixel(int x, int y) const;
  void Apply() { ++apply_count_; }
  int applyCount() const { return apply_count_; }
  // Every pixel written by SetPixel since the texture was made (a cost counter).
  int64_t pixelWrites() const { return pixel_writes_; }

  TextureWrapMode wrapMode() const { return wrap_mode_; }
  void set_wrapMode(TextureWrapMode m) { wrap_mode_ = m; }
  FilterMode filterMode() const { return filter_mode_; }
  void set_filterMode(FilterMode m) { filter_mode_ = m; }
  int anisoLevel() const { return aniso_level_; }
  void set_anisoLevel(int level) { aniso_level_ = level; }

 private:
  TextureWrapMode wrap_mode_ = TextureWrapMode::Repeat;
  FilterMode filter_mode_ = FilterMode::Bilinear;
  int aniso_level_ = 1;
  int apply_count_ = 0;
  int64_t pixel_writes_ = 0;
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  std::vector<uint8_t> pixels_;
};

}  // namespace lt
