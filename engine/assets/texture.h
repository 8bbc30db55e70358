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

namespace lt {

enum class TextureFormat : uint8_t { R8 = 1, RG16 = 2, RGB24 = 3, RGBA32 = 4 };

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

 private:
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  std::vector<uint8_t> pixels_;
};

}  // namespace lt
