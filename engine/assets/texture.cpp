// PNG and JPEG decoding through libpng and libjpeg-turbo.
//
// Both libraries report errors by longjmp. The decoding functions that call setjmp are plain
// C-style code: nothing with a destructor lives in a frame a longjmp can skip, and every value
// that must survive a longjmp (the library handles, the pixel and row buffers) is reached
// through a pointer to a context struct, so it is read from memory, never from a register the
// jump restored. The C++ wrapper copies the result into the texture afterwards.
#include "engine/assets/texture.h"

#include "engine/core/settings.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lt {

namespace {

// 0: take the `image_max_pixels` setting.
std::atomic<int64_t> g_maxPixels{0};

// A hostile progressive JPEG can hold thousands of tiny scans, each a full pass over the
// coefficients; real images have at most a few dozen.
constexpr int kMaxJpegScans = 500;
// What libjpeg may allocate for one image beyond the output (coefficient buffers of a
// progressive image of the largest accepted size fit).
constexpr long kMaxJpegWorkMemory = 1024L * 1024 * 1024;
// Ancillary PNG chunks (text, colour profiles) are decompressed into memory; none needs more.
constexpr png_alloc_size_t kMaxPngChunkMemory = 8 * 1024 * 1024;

// Each byte is widened before its shift, because a plain p[0] << 24 would be done in signed int.
// The bytes 00 00 01 00 give 256.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

[[noreturn]] void Fail(const std::string& name, const std::string& what, size_t offset) {
  detail::ThrowAsset(name, what + " (offset " + std::to_string(offset) + ")");
}

// Refuses a declared size before anything is allocated for it.
void CheckSize(const std::string& name, const char* kind, uint64_t width, uint64_t height, size_t offset,
               int64_t maxPixels) {
  // The sides are tested first, so the product is at most 16384 * 16384 and cannot overflow. With
  // the default limit 16384x4096 just passes and 16384x4097 is refused.
  if (width > static_cast<uint64_t>(kMaxTextureSide) || height > static_cast<uint64_t>(kMaxTextureSide) ||
      static_cast<int64_t>(width * height) > maxPixels)
    Fail(name,
         std::string(kind) + " too large: " + std::to_string(width) + "x" + std::to_string(height) + " (at most " +
             std::to_string(kMaxTextureSide) + " a side and " + std::to_string(maxPixels) + " pixels)",
         offset);
}

// Checks the chunk structure of a PNG and its declared size.
void CheckPng(std::string_view png, const std::string& name, int64_t maxPixels) {
  const auto* data = reinterpret_cast<const unsigned char*>(png.data());
  // Starts behind the 8-byte signature. Decode calls this only after IsPng has matched, so at
  // least 8 bytes exist and size() - pos cannot wrap.
  size_t pos = 8;
  bool sawHeader = false, sawData = false;
  while (true) {
    // 12 bytes is the smallest chunk: length, type and CRC of 4 each. A file that ends without
    // IEND also stops here, with nothing left to read.
    if (png.size() - pos < 12) Fail(name, "truncated PNG: chunk header cut short", pos);
    uint32_t length = BigEndian32(data + pos);
    std::string type(png.substr(pos + 4, 4));
    // Compares with what is left instead of adding to pos, so a huge length cannot wrap. The reads
    // below rely on this check.
    if (length > 0x7fffffffu || length > png.size() - pos - 12)
      Fail(name, "truncated PNG: chunk \"" + type + "\" of " + std::to_string(length) + " bytes runs past the end",
           pos);
    // The CRC covers the type and the data but not the length field, hence the start at pos + 4
    // and the extra 4 bytes. The stored value follows the data.
    uLong crc = crc32(0L, data + pos + 4, static_cast<uInt>(length + 4));
    if (crc != BigEndian32(data + pos + 8 + length))
      Fail(name, "corrupted PNG: CRC mismatch in chunk \"" + type + "\"", pos);
    if (!sawHeader) {
      if (type != "IHDR" || length != 13) Fail(name, "bad PNG: the first chunk is not a 13-byte IHDR", pos);
      // With the header chunk at 8, width is read at 16 and height at 20. Both lie inside the 13
      // bytes just required.
      uint32_t width = BigEndian32(data + pos + 8);
      uint32_t height = BigEndian32(data + pos + 12);
      if (width == 0 || height == 0) Fail(name, "bad PNG: zero width or height", pos + 8);
      CheckSize(name, "PNG", width, height, pos + 8, maxPixels);
      sawHeader = true;
    } else if (type == "IHDR") {
      Fail(name, "bad PNG: second IHDR chunk", pos);
    }
    if (type == "IDAT") sawData = true;
    // IEND is the only way out without an error; bytes after it are not looked at.
    if (type == "IEND") {
      if (!sawData) Fail(name, "bad PNG: no IDAT chunk before IEND", pos);
      return;
    }
    // Steps over the 12 framing bytes and the data: from 8, a 13-byte IHDR leads to 33. The length
    // cap above keeps the 32-bit sum from wrapping.
    pos += 12 + length;
  }
}

// What a C-style decoder hands back. `pixels` is malloc'ed and owned by the caller.
struct RawImage {
  // Stays null until a decoder allocates it, and is null again after a failed decode, so only a
  // successful one leaves something to free.
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  // Large enough for libjpeg's format_message, which is given no buffer size and may write up to
  // JMSG_LENGTH_MAX bytes.
  char message[JMSG_LENGTH_MAX + 64] = {};
};

// ---- PNG ----

struct PngContext {
  const unsigned char* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep* rows = nullptr;
  RawImage* out = nullptr;
};

// Feeds libpng from memory. pos never passes size, so the subtraction cannot wrap, and png_error
// does not return, so the copy runs only when n bytes remain.
void PngRead(png_structp png, png_bytep dest, size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (n > ctx->size - ctx->pos) png_error(png, "data cut short");
  std::memcpy(dest, ctx->data + ctx->pos, n);
  ctx->pos += n;
}

// libpng requires that an error handler not return. The message is copied out first, then the jump
// lands in the setjmp branch of DecodePngRaw.
void PngError(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->out->message, sizeof ctx->out->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on, unlike JPEG, where a warning refuses the image.
void PngWarning(png_structp, png_const_charp) {}

// On true the caller owns out->pixels; on false out->message says why and everything allocated
// here has been released.
bool DecodePngRaw(PngContext* ctx) {
  ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, PngError, PngWarning);
  if (ctx->png) ctx->info = png_create_info_struct(ctx->png);
  if (!ctx->png || !ctx->info) {
    png_destroy_read_struct(&ctx->png, nullptr, nullptr);
    std::snprintf(ctx->out->message, sizeof ctx->out->message, "out of memory");
    return false;
  }
  // Errors from the libpng calls below come back here with a nonzero value. The buffers start as
  // null and free accepts null, so this cleanup fits a failure at any stage.
  if (setjmp(png_jmpbuf(ctx->png))) {
    png_destroy_read_struct(&ctx->png, &ctx->info, nullptr);
    std::free(ctx->rows);
    ctx->rows = nullptr;
    std::free(ctx->out->pixels);
    ctx->out->pixels = nullptr;
    return false;
  }
  png_set_user_limits(ctx->png, kMaxTextureSide, kMaxTextureSide);
  png_set_chunk_malloc_max(ctx->png, kMaxPngChunkMemory);
  png_set_read_fn(ctx->png, ctx, PngRead);
  png_read_info(ctx->png, ctx->info);
  const int bitDepth = png_get_bit_depth(ctx->png, ctx->info);
  const int colorType = png_get_color_type(ctx->png, ctx->info);
  // These transformations bring the pixels to 8 bits a channel. They depend on the header from
  // png_read_info and must be requested before png_read_update_info. Stripping turns 0x12FF into
  // 0x12; expanding turns a 2-bit grey of 1 into 85.
  if (bitDepth == 16) png_set_strip_16(ctx->png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(ctx->png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(ctx->png);
  // Adds an alpha channel, so grey becomes 2 channels and RGB or an expanded palette becomes 4.
  if (png_get_valid(ctx->png, ctx->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(ctx->png);
  png_set_interlace_handling(ctx->png);
  // Makes the channel count and row size queried below describe the transformed output rather than
  // the stored file.
  png_read_update_info(ctx->png, ctx->info);

  ctx->out->width = static_cast<int>(png_get_image_width(ctx->png, ctx->info));
  ctx->out->height = static_cast<int>(png_get_image_height(ctx->png, ctx->info));
  ctx->out->channels = png_get_channels(ctx->png, ctx->info);
  const size_t rowBytes = png_get_rowbytes(ctx->png, ctx->info);
  // Equality here proves one byte a channel and no row padding, which the copy in Decode relies
  // on: 100 RGBA pixels must take 400 bytes.
  if (ctx->out->channels < 1 || ctx->out->channels > 4 ||
      rowBytes != static_cast<size_t>(ctx->out->width) * static_cast<size_t>(ctx->out->channels))
    png_error(ctx->png, "unexpected pixel layout");
  const size_t height = static_cast<size_t>(ctx->out->height);
  ctx->out->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
  ctx->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!ctx->out->pixels || !ctx->rows) png_error(ctx->png, "out of memory");
  // The rows point into one block, top row first, so libpng writes the tightly packed layout
  // directly, interlaced images included.
  for (size_t y = 0; y < height; ++y) ctx->rows[y] = ctx->out->pixels + y * rowBytes;
  png_read_image(ctx->png, ctx->rows);
  // Reads on to the end of the file structure; an error here still discards the finished pixels
  // through the setjmp branch.
  png_read_end(ctx->png, nullptr);
  png_destroy_read_struct(&ctx->png, &ctx->info, nullptr);
  std::free(ctx->rows);
  ctx->rows = nullptr;
  return true;
}

// ---- JPEG ----

struct JpegContext {
  // During decoding cinfo points at err and progress, and client_data points back at the context,
  // so the struct must stay where it is.
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  RawImage* out = nullptr;
  // Tells Decode that the header's size was the reason for the failure; no message is written in
  // that case.
  bool sizeRefused = false;
};

JpegContext* ContextOf(j_common_ptr c) { return static_cast<JpegContext*>(c->client_data); }

// libjpeg expects error_exit not to return. The text is formatted while cinfo is still intact,
// since the setjmp branch destroys it.
void JpegErrorExit(j_common_ptr c) {
  JpegContext* ctx = ContextOf(c);
  (*c->err->format_message)(c, ctx->out->message);
  std::longjmp(ctx->jump, 1);
}

// Level -1 is a warning about damaged data (premature end, corrupt segment): refuse the image.
void JpegEmitMessage(j_common_ptr c, int level) {
  if (level < 0) JpegErrorExit(c);
}

// libjpeg calls this while it works, including while it reads in the scans of a progressive file,
// so the limit acts before all of them are processed. Scan 501 ends the decode.
void JpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxJpegScans) {
    JpegContext* ctx = ContextOf(c);
    std::snprintf(ctx->out->message, sizeof ctx->out->message, "more than %d progressive scans", kMaxJpegScans);
    std::longjmp(ctx->jump, 1);
  }
}

bool DecodeJpegRaw(JpegContext* ctx, const unsigned char* data, size_t size, int64_t maxPixels) {
  // jpeg_std_error fills in every handler, so the two replacements must come after it, and all of
  // this before jpeg_create_decompress, which may already report an error.
  ctx->cinfo.err = jpeg_std_error(&ctx->err);
  ctx->err.error_exit = JpegErrorExit;
  ctx->err.emit_message = JpegEmitMessage;
  ctx->cinfo.client_data = ctx;
  if (setjmp(ctx->jump)) {
    jpeg_destroy_decompress(&ctx->cinfo);
    std::free(ctx->out->pixels);
    ctx->out->pixels = nullptr;
    return false;
  }
  jpeg_create_decompress(&ctx->cinfo);
  // Has to follow jpeg_create_decompress, which creates the memory manager and clears cinfo except
  // for err and client_data; the progress pointer is set late for the same reason.
  ctx->cinfo.mem->max_memory_to_use = kMaxJpegWorkMemory;
  ctx->progress.progress_monitor = JpegProgress;
  ctx->cinfo.progress = &ctx->progress;
  // The source reads the caller's bytes in place, so they must outlive the decode.
  jpeg_mem_src(&ctx->cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&ctx->cinfo, TRUE);
  const uint64_t w = ctx->cinfo.image_width, h = ctx->cinfo.image_height;
  if (w == 0 || h == 0 || w > static_cast<uint64_t>(kMaxTextureSide) || h > static_cast<uint64_t>(kMaxTextureSide) ||
      static_cast<int64_t>(w * h) > maxPixels) {
    // Keeps the refused size for Decode to report, capped so that the conversion to int cannot
    // turn negative.
    ctx->out->width = static_cast<int>(w > INT32_MAX ? INT32_MAX : w);
    ctx->out->height = static_cast<int>(h > INT32_MAX ? INT32_MAX : h);
    ctx->sizeRefused = true;
    jpeg_destroy_decompress(&ctx->cinfo);
    return false;
  }
  // Must be set between reading the header and starting. Grey stays one channel and everything
  // else is asked for as RGB; libjpeg has no conversion from CMYK to RGB, so such a file ends in
  // JpegErrorExit.
  ctx->cinfo.out_color_space = ctx->cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&ctx->cinfo);
  ctx->out->width = static_cast<int>(ctx->cinfo.output_width);
  ctx->out->height = static_cast<int>(ctx->cinfo.output_height);
  ctx->out->channels = ctx->cinfo.output_components;
  // No scaling was requested, so the output must match the size checked above; the buffer is
  // computed from these values.
  if (static_cast<uint64_t>(ctx->out->width) != w || static_cast<uint64_t>(ctx->out->height) != h ||
      (ctx->out->channels != 1 && ctx->out->channels != 3)) {
    std::snprintf(ctx->out->message, sizeof ctx->out->message, "unexpected pixel layout");
    std::longjmp(ctx->jump, 1);
  }
  const size_t rowBytes = static_cast<size_t>(ctx->out->width) * static_cast<size_t>(ctx->out->channels);
  ctx->out->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * static_cast<size_t>(ctx->out->height)));
  if (!ctx->out->pixels) {
    std::snprintf(ctx->out->message, sizeof ctx->out->message, "out of memory");
    std::longjmp(ctx->jump, 1);
  }
  while (ctx->cinfo.output_scanline < ctx->cinfo.output_height) {
    JSAMPROW row = ctx->out->pixels + static_cast<size_t>(ctx->cinfo.output_scanline) * rowBytes;
    jpeg_read_scanlines(&ctx->cinfo, &row, 1);
  }
  // Can still raise an error or a warning, in which case the setjmp branch frees the pixels
  // already written.
  jpeg_finish_decompress(&ctx->cinfo);
  jpeg_destroy_decompress(&ctx->cinfo);
  return true;
}

bool IsPng(std::string_view b) {
  static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

// The start-of-image marker FF D8 and the FF that opens the next marker. Comparing with char
// literals works whether char is signed or not.
bool IsJpeg(std::string_view b) { return b.size() >= 3 && b[0] == '\xff' && b[1] == '\xd8' && b[2] == '\xff'; }

}  // namespace

void Texture2D::SetMaxPixels(int64_t pixels) {
  // Zero in g_maxPixels means "no override", so it cannot be accepted as a limit.
  if (pixels < 1) throw std::invalid_argument("image_max_pixels: must be above 0");
  g_maxPixels.store(pixels, std::memory_order_relaxed);
}

void Texture2D::ClearMaxPixels() { g_maxPixels.store(0, std::memory_order_relaxed); }

int64_t Texture2D::MaxPixels() {
  // An override wins without the setting being read, so a bad setting does no harm while one is
  // active.
  const int64_t set = g_maxPixels.load(std::memory_order_relaxed);
  if (set > 0) return set;
  const long long v = Settings::GetInt("image_max_pixels", kMaxTexturePixels);
  if (v < 1) throw std::invalid_argument("setting image_max_pixels: must be above 0, got " + std::to_string(v));
  return v;
}

Handle<Texture2D> Texture2D::Decode(std::string_view bytes, std::string name) {
  int64_t maxPixels = 0;
  // Turns a bad setting into the same asset error as a bad image, so the caller learns which asset
  // failed.
  try {
    maxPixels = MaxPixels();
  } catch (const std::invalid_argument& e) {
    detail::ThrowAsset(name, e.what());
  }
  RawImage raw;
  if (IsPng(bytes)) {
    CheckPng(bytes, name, maxPixels);
    PngContext ctx;
    ctx.data = reinterpret_cast<const unsigned char*>(bytes.data());
    ctx.size = bytes.size();
    ctx.out = &raw;
    if (!DecodePngRaw(&ctx)) detail::ThrowAsset(name, std::string("PNG image data does not decode: ") + raw.message);
  } else if (IsJpeg(bytes)) {
    // The braces zero cinfo, so jpeg_destroy_decompress finds no memory manager to release if
    // creation itself fails.
    JpegContext ctx{};
    ctx.out = &raw;
    if (!DecodeJpegRaw(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxPixels)) {
      if (ctx.sizeRefused) {
        if (raw.width == 0 || raw.height == 0) Fail(name, "bad JPEG: zero width or height", 0);
        // Repeats the decoder's test with the same limit in order to throw the detailed message.
        // Capped sides are still over kMaxTextureSide, so the outcome is the same.
        CheckSize(name, "JPEG", static_cast<uint64_t>(raw.width), static_cast<uint64_t>(raw.height), 0, maxPixels);
      }
      detail::ThrowAsset(name, std::string("JPEG image data does not decode: ") + raw.message);
    }
  } else {
    Fail(name, "not a PNG or JPEG image: bad signature", 0);
  }
  // Takes over the malloc'ed block with the matching free, so it is released even if creating the
  // texture or copying the pixels throws.
  std::unique_ptr<unsigned char, void (*)(void*)> pixels(raw.pixels, std::free);
  Handle<Texture2D> t = MakeObject<Texture2D>();
  t->set_name(std::move(name));
  t->width_ = raw.width;
  t->height_ = raw.height;
  // The enum values equal the channel counts, and both decoders let only 1 to 4 through.
  t->format_ = static_cast<TextureFormat>(raw.channels);
  const size_t n = static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height) * static_cast<size_t>(raw.channels);
  t->pixels_.assign(pixels.get(), pixels.get() + n);
  return t;
}

uint32_t Texture2D::GetPixelRGBA(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("Texture2D.GetPixel: outside the image");
  // Pixel index times bytes a pixel, computed in size_t. In an RGB24 image 10 wide, (3, 2) is
  // pixel 23 and starts at byte 69.
  const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * channels();
  uint32_t r, g, b, a = 255;
  switch (format_) {
    case TextureFormat::R8:
      r = g = b = p[0];
      break;
    case TextureFormat::RG16:
      // The two channels are grey and alpha, not red and green.
      r = g = b = p[0];
      a = p[1];
      break;
    case TextureFormat::RGB24:
      r = p[0];
      g = p[1];
      b = p[2];
      break;
    default:
      r = p[0];
      g = p[1];
      b = p[2];
      a = p[3];
      break;
  }
  // Red goes in the top byte and alpha in the lowest: 255, 128, 0 with alpha 255 gives 0xFF8000FF.
  return (r << 24) | (g << 16) | (b << 8) | a;
}

}  // namespace lt
