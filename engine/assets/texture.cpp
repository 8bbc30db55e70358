// PNG decoding. This file is the one translation unit that holds the stb_image
// implementation (PNG only, no stdio).
#include "engine/assets/texture.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

namespace lt {

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

[[noreturn]] void Fail(const std::string& name, const std::string& what, size_t offset) {
  detail::ThrowAsset(name, what + " (offset " + std::to_string(offset) + ")");
}

// Checks the chunk structure; returns the IHDR width and height.
void CheckPng(std::string_view png, const std::string& name, uint32_t& width, uint32_t& height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto* data = reinterpret_cast<const unsigned char*>(png.data());
  if (png.size() < 8 || std::memcmp(data, kSignature, 8) != 0) Fail(name, "not a PNG file: bad signature", 0);
  size_t pos = 8;
  bool sawHeader = false, sawData = false;
  while (true) {
    if (png.size() - pos < 12) Fail(name, "truncated PNG: chunk header cut short", pos);
    uint32_t length = BigEndian32(data + pos);
    std::string type(png.substr(pos + 4, 4));
    if (length > 0x7fffffffu || length > png.size() - pos - 12)
      Fail(name, "truncated PNG: chunk \"" + type + "\" of " + std::to_string(length) + " bytes runs past the end", pos);
    uLong crc = crc32(0L, data + pos + 4, static_cast<uInt>(length + 4));
    if (crc != BigEndian32(data + pos + 8 + length)) Fail(name, "corrupted PNG: CRC mismatch in chunk \"" + type + "\"", pos);
    if (!sawHeader) {
      if (type != "IHDR" || length != 13) Fail(name, "bad PNG: the first chunk is not a 13-byte IHDR", pos);
      width = BigEndian32(data + pos + 8);
      height = BigEndian32(data + pos + 12);
      if (width == 0 || height == 0) Fail(name, "bad PNG: zero width or height", pos + 8);
      if (width > static_cast<uint32_t>(kMaxTextureSide) || height > static_cast<uint32_t>(kMaxTextureSide) ||
          int64_t{width} * height > kMaxTexturePixels)
        Fail(name, "PNG too large: " + std::to_string(width) + "x" + std::to_string(height), pos + 8);
      sawHeader = true;
    } else if (type == "IHDR") {
      Fail(name, "bad PNG: second IHDR chunk", pos);
    }
    if (type == "IDAT") sawData = true;
    if (type == "IEND") {
      if (!sawData) Fail(name, "bad PNG: no IDAT chunk before IEND", pos);
      return;
    }
    pos += 12 + length;
  }
}

}  // namespace

Handle<Texture2D> Texture2D::Decode(std::string_view png, std::string name) {
  uint32_t w = 0, h = 0;
  CheckPng(png, name, w, h);
  if (png.size() > static_cast<size_t>(INT32_MAX)) detail::ThrowAsset(name, "PNG larger than 2 GiB");
  int x = 0, y = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &x, &y,
                            &channels, 0),
      stbi_image_free);
  if (!pixels) detail::ThrowAsset(name, std::string("PNG image data does not decode: ") + stbi_failure_reason());
  if (static_cast<uint32_t>(x) != w || static_cast<uint32_t>(y) != h || channels < 1 || channels > 4)
    detail::ThrowAsset(name, "PNG decoded to an unexpected shape");
  Handle<Texture2D> t = MakeObject<Texture2D>();
  t->set_name(std::move(name));
  t->width_ = x;
  t->height_ = y;
  t->format_ = static_cast<TextureFormat>(channels);
  size_t n = static_cast<size_t>(x) * static_cast<size_t>(y) * static_cast<size_t>(channels);
  t->pixels_.assign(pixels.get(), pixels.get() + n);
  return t;
}

uint32_t Texture2D::GetPixelRGBA(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("Texture2D.GetPixel: outside the image");
  const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * channels();
  uint32_t r, g, b, a = 255;
  switch (format_) {
    case TextureFormat::R8: r = g = b = p[0]; break;
    case TextureFormat::RG16: r = g = b = p[0]; a = p[1]; break;
    case TextureFormat::RGB24: r = p[0]; g = p[1]; b = p[2]; break;
    default: r = p[0]; g = p[1]; b = p[2]; a = p[3]; break;
  }
  return (r << 24) | (g << 16) | (b << 8) | a;
}

}  // namespace lt
