// Screen capture: the virtual screen written as a PNG of its current size. Nothing is drawn
// headless, so the image is the clear colour (opaque black); its size is what callers and
// readers of the file rely on. The file is written aside and renamed, so a reader never sees
// half an image.
#pragma once

#include <string>

namespace lt::ScreenCapture {

// Throws std::runtime_error naming the file when it cannot be written.
void CaptureScreenshot(const std::string& path);

}  // namespace lt::ScreenCapture
