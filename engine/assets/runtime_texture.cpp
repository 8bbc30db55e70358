// Textures made and written at run time (Texture2D::Create, SetPixel, GetPixel).
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/assets/texture.h"

namespace lt {

namespace {

uint8_t ToByte(float v) {
  // Written as a negated test because each comparison with NaN is false; `v <= 0` would let NaN
  // through to lround.
  if (!(v > 0)) return 0;  // NaN reads as 0
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

Handle<Texture2D> Texture2D::Create(int width, int height, TextureFormat format, std::string name) {
  // The product is taken in 64 bits, so two large sides cannot overflow int before the comparison
  // with MaxPixels().
  if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide ||
      int64_t{width} * height > MaxPixels()) {
    throw std::invalid_argument("texture size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is out of range");
  }
  Handle<Texture2D> t = MakeObject<Texture2D>();
  t->set_name(std::move(name));
  t->width_ = width;
  t->height_ = height;
  t->format_ = format;
  t->pixels_.assign(static_cast<size_t>(width) * height * t->channels(), 0);
  return t;
}

void Texture2D::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside the texture");
  // Rows are stored top first while y counts from the bottom. In an 8 x 4 texture pixel (2, 1)
  // lies in stored row 2, so it is pixel 2 * 8 + 2 = 18 of the buffer.
  uint8_t* p = &pixels_[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * channels()];
  const uint8_t rgba[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  switch (format_) {
    case TextureFormat::R8:
      p[0] = rgba[0];
      break;
    case TextureFormat::RG16:
      p[0] = rgba[0];
      p[1] = rgba[3];
      break;
    case TextureFormat::RGB24:
      p[0] = rgba[0];
      p[1] = rgba[1];
      p[2] = rgba[2];
      break;
    case TextureFormat::RGBA32:
      for (int i = 0; i < 4; ++i) p[i] = rgba[i];
      break;
  }
  // Counts successful writes; a call that throws above leaves it alone.
  ++pixel_writes_;
}

Color Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside the texture");
  // Applies the same row flip as SetPixel, so both agree on what y means. The packed value has red
  // in the top byte and alpha in the lowest.
  uint32_t v = GetPixelRGBA(x, height_ - 1 - y);
  auto f = [&](int shift) { return static_cast<float>((v >> shift) & 0xFF) / 255.0f; };
  return Color(f(24), f(16), f(8), f(0));
}

}  // namespace lt
