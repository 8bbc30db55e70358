/*
 * Writes an all-black PNG in the virtual screen's size to a side file, then renames it to the
 * requested path.
 */
#include "engine/platform/screen_capture.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "engine/core/screen.h"

// The writer is compiled here, private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace lt::ScreenCapture {

void CaptureScreenshot(const std::string& path) {
  const int w = Screen::width(), h = Screen::height();
  // Three bytes per pixel, widened before multiplying so that the product is not computed in int.
  // A 1920 by 1080 screen takes 6,220,800 bytes.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  std::string tmp = path + ".part";
  if (!stbi_write_png(tmp.c_str(), w, h, 3, pixels.data(), w * 3)) {
    std::error_code ec;
    // The error_code form does not throw on a file system error, so the caller gets the exception
    // below.
    std::filesystem::remove(tmp, ec);
    throw std::runtime_error("cannot write screen shot " + path);
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    throw std::runtime_error("cannot write screen shot " + path);
  }
}

}  // namespace lt::ScreenCapture
