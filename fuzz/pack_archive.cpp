// Pack archives: the 13-byte LZMA-alone header and the decoder, in memory and through the
// file path that writes the output aside and renames it into place.
#include <unistd.h>

#include <filesystem>

#include "fuzz/fuzz_common.h"
#include "host/boot/pack_archive.h"

// Small enough that the fuzzer's memory limit is never the finding.
constexpr uint64_t kMaxLength = 16u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (lt::fuzz::QuietLog(), true);
  (void)init;
  const std::string_view bytes = lt::fuzz::Bytes(data, size);
  bool memoryOk = false;
  std::string out;
  try {
    out = lt::DecompressLZMABytes(bytes, kMaxLength, "fuzz.zip");
    memoryOk = true;
    if (out.size() > kMaxLength) std::abort();
  } catch (const lt::PackArchiveError&) {
  }
  // The file form must agree with the memory form, and a failure must leave no output.
  const std::string target = lt::fuzz::ScratchDir() + "/res";
  std::error_code ec;
  std::filesystem::remove(target, ec);
  bool fileOk = false;
  try {
    lt::DecompressFileLZMABytes(bytes, target, kMaxLength);
    fileOk = true;
  } catch (const lt::PackArchiveError&) {
  }
  if (fileOk != memoryOk) std::abort();
  if (fileOk != std::filesystem::exists(target)) std::abort();
  if (fileOk && std::filesystem::file_size(target) != out.size()) std::abort();
  for (const auto& e : std::filesystem::directory_iterator(lt::fuzz::ScratchDir()))
    if (e.path() != target) std::abort();  // nothing written aside is left behind
  return 0;
}
