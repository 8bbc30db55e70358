// Image decoding of content and web images (PNG and JPEG), with a pixel limit that keeps the
// fuzzer's memory limit out of the findings.
#include "engine/assets/texture.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), lt::Texture2D::SetMaxPixels(int64_t{4} << 20), true);
  (void)init;
  try {
    lt::Handle<lt::Texture2D> t = lt::Texture2D::Decode(lt::fuzz::Bytes(data, size), "fuzz.img");
    const size_t n = static_cast<size_t>(t->width()) * t->height() * t->channels();
    if (t->width() < 1 || t->height() < 1 || t->pixels().size() != n) std::abort();
    t->GetPixelRGBA(t->width() - 1, t->height() - 1);
  } catch (const lt::AssetError&) {
  }
  return 0;
}
