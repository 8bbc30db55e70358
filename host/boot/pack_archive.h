// Pack archives: one file as an LZMA-alone stream (13-byte header: coder properties, dictionary
// size, signed 64-bit unpacked length; then the LZMA data), stored under the file's name plus
// ".zip". docs/formats.md gives the layout.
//
// Writing uses the encoder's classic defaults (lc 3, lp 0, pb 2, 4 MiB dictionary, 32 fast
// bytes), records the real length and ends the data without an end marker. Reading accepts
// that, the same with an end marker, and the unknown length (-1) with an end marker that
// `xz --format=lzma` writes.
//
// Archives are outside input: the header is checked before anything is decoded, the unpacked
// length may not exceed a limit (1 GiB unless the caller says otherwise), the decoder's memory
// is capped, data after the end of the stream is refused (a declared length shorter than the
// data), and output is written beside its final name and renamed over it only after the whole
// stream has decoded: a failure never leaves a partial output, and an output already in place
// (the previous version) stays untouched until a new one replaces it whole. Every fault throws
// PackArchiveError naming the archive and the byte offset in it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lt {

inline constexpr uint64_t kPackArchiveMaxLength = uint64_t(1) << 30;
inline constexpr size_t kPackArchiveHeaderSize = 13;

class PackArchiveError : public std::runtime_error {
 public:
  static constexpr uint64_t kNoOffset = UINT64_MAX;
  PackArchiveError(std::string file, std::string problem, uint64_t offset = kNoOffset);
  const std::string& file() const { return file_; }
  const std::string& problem() const { return problem_; }
  uint64_t offset() const { return offset_; }

 private:
  std::string file_, problem_;
  uint64_t offset_;
};

// Packs `inFile` into the archive `outFile` (written aside, then renamed).
void CompressFileLZMA(const std::string& inFile, const std::string& outFile);
// The archive bytes of `data`, with the same settings.
std::string CompressLZMABytes(std::string_view data);

// Unpacks the archive `inFile` into `outFile`, replacing an existing `outFile` only on success.
void DecompressFileLZMA(const std::string& inFile, const std::string& outFile,
                        uint64_t maxLength = kPackArchiveMaxLength);
// Unpacks the archive held in `bytes` into `outFile`, replacing an existing `outFile` only on
// success.
// Errors name the archive as "<outFile>.zip" (the archive's own name is not known here).
void DecompressFileLZMABytes(std::string_view bytes, const std::string& outFile,
                             uint64_t maxLength = kPackArchiveMaxLength);
// Unpacks the archive held in `bytes` into memory; `name` labels the archive in errors.
std::string DecompressLZMABytes(std::string_view bytes, uint64_t maxLength = kPackArchiveMaxLength,
                                const std::string& name = "(memory)");

}  // namespace lt
