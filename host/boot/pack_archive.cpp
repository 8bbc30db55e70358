// Pack archive coding on liblzma. The 13-byte header is written and parsed here; the body goes
// through liblzma's raw LZMA1 coder (the extended variant, which can omit the end marker and
// stop at a known length), so every header field is checked by our own code before liblzma
// sees the data.
#include "host/boot/pack_archive.h"

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace lt {

namespace {

// The decoder may not need more memory than this (a 64 MiB dictionary, the largest the
// usual presets write, needs about 65 MiB).
constexpr uint64_t kDecoderMemoryLimit = uint64_t(256) << 20;
constexpr size_t kChunk = size_t(1) << 20;
constexpr uint32_t kDictionarySize = uint32_t(1) << 22;

std::string Describe(const std::string& file, const std::string& problem, uint64_t offset) {
  std::string s = "pack archive '" + file + "': " + problem;
  if (offset != PackArchiveError::kNoOffset) s += " (offset " + std::to_string(offset) + ")";
  return s;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A file written under "<path>.part" and renamed to `path` by Commit; removed otherwise.
class AsideFile {
 public:
  AsideFile(std::string path, std::string errorLabel)
      : path_(std::move(path)), tmp_(path_ + ".part"), label_(std::move(errorLabel)) {
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw PackArchiveError(label_, Errno("cannot create '" + tmp_ + "'"));
  }
  ~AsideFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tmp_.c_str());
  }
  void WriteAt(uint64_t at, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::pwrite(fd_, p, size, off_t(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw PackArchiveError(label_, Errno("cannot write '" + tmp_ + "'"));
      p += n, size -= size_t(n), at += uint64_t(n);
    }
  }
  void Append(const void* data, size_t size) {
    WriteAt(end_, data, size);
    end_ += size;
  }
  void Commit() {
    if (::fsync(fd_) != 0) throw PackArchiveError(label_, Errno("cannot flush '" + tmp_ + "'"));
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) throw PackArchiveError(label_, Errno("cannot close '" + tmp_ + "'"));
    if (::rename(tmp_.c_str(), path_.c_str()) != 0)
      throw PackArchiveError(label_, Errno("cannot rename '" + tmp_ + "' to '" + path_ + "'"));
    committed_ = true;
  }

 private:
  std::string path_, tmp_, label_;
  int fd_ = -1;
  uint64_t end_ = 0;
  bool committed_ = false;
};

// Input as chunks: Next fills `buf` and answers the count, 0 at the end.
using Source = std::function<size_t(uint8_t* buf, size_t cap)>;
using Sink = std::function<void(const uint8_t* data, size_t size)>;

class InputFile {
 public:
  explicit InputFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw PackArchiveError(path, Errno("cannot open the file"));
  }
  ~InputFile() { ::close(fd_); }
  size_t Read(uint8_t* buf, size_t cap) {
    for (;;) {
      ssize_t n = ::read(fd_, buf, cap);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw PackArchiveError(path_, Errno("cannot read the file"), pos_);
      pos_ += uint64_t(n);
      return size_t(n);
    }
  }

 private:
  std::string path_;
  int fd_;
  uint64_t pos_ = 0;
};

Source MemorySource(std::string_view bytes) {
  return [bytes](uint8_t* buf, size_t cap) mutable {
    size_t n = bytes.size() < cap ? bytes.size() : cap;
    std::memcpy(buf, bytes.data(), n);
    bytes.remove_prefix(n);
    return n;
  };
}

void EncoderOptions(lzma_options_lzma* opt) {
  lzma_lzma_preset(opt, LZMA_PRESET_DEFAULT);
  opt->dict_size = kDictionarySize;
  opt->nice_len = 32;
  opt->lc = 3;
  opt->lp = 0;
  opt->pb = 2;
  opt->mode = LZMA_MODE_NORMAL;
  opt->mf = LZMA_MF_BT4;
  opt->ext_flags = 0;  // no end marker: the header carries the length
}

void PutHeader(uint8_t* h, uint64_t length) {
  h[0] = uint8_t((2 * 5 + 0) * 9 + 3);  // (pb * 5 + lp) * 9 + lc
  for (int i = 0; i < 4; ++i) h[1 + i] = uint8_t(kDictionarySize >> (8 * i));
  for (int i = 0; i < 8; ++i) h[5 + i] = uint8_t(length >> (8 * i));
}

// The one coding loop of both directions: feeds the coder from `src` (in chunks, finishing
// once `src` answers 0) and hands every piece of output to `sink`, until the coder answers
// anything but LZMA_OK; that answer is returned. `beforeSink`, when given, sees the stream
// after each step, before its output goes to the sink (and may throw). `finished` tells the
// caller whether `src` was drained.
lzma_ret Pump(lzma_stream& strm, const Source& src, const Sink& sink, bool& finished,
              const std::function<void()>& beforeSink = {}) {
  std::unique_ptr<uint8_t[]> in(new uint8_t[kChunk]), out(new uint8_t[kChunk]);
  finished = false;
  while (true) {
    if (strm.avail_in == 0 && !finished) {
      size_t n = src(in.get(), kChunk);
      strm.next_in = in.get();
      strm.avail_in = n;
      if (n == 0) finished = true;
    }
    strm.next_out = out.get();
    strm.avail_out = kChunk;
    const lzma_ret r = lzma_code(&strm, finished ? LZMA_FINISH : LZMA_RUN);
    if (beforeSink) beforeSink();
    sink(out.get(), kChunk - strm.avail_out);
    if (r != LZMA_OK) return r;
  }
}

// Encodes everything `src` yields into `sink`, after a header placeholder of 13 bytes that the
// caller fills with the returned length.
uint64_t EncodeBody(const Source& src, const Sink& sink, const std::string& label) {
  lzma_options_lzma opt{};
  EncoderOptions(&opt);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK) throw PackArchiveError(label, "cannot start the LZMA encoder");
  std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&strm, lzma_end);
  bool finished = false;
  const lzma_ret r = Pump(strm, src, sink, finished);
  if (r != LZMA_STREAM_END) throw PackArchiveError(label, "LZMA encoder failed (code " + std::to_string(int(r)) + ")");
  return strm.total_in;
}

// Decodes one archive from `src` into `sink`. `label` names the archive in errors.
void Decode(const Source& src, const Sink& sink, const std::string& label, uint64_t maxLength) {
  uint8_t h[kPackArchiveHeaderSize];
  size_t have = 0;
  while (have < sizeof h) {
    size_t n = src(h + have, sizeof h - have);
    if (n == 0) break;
    have += n;
  }
  if (have < sizeof h)
    throw PackArchiveError(label, "truncated header: " + std::to_string(have) + " of 13 bytes", have);
  const uint8_t props = h[0];
  if (props > (4 * 5 + 4) * 9 + 8)
    throw PackArchiveError(label, "invalid coder properties byte " + std::to_string(props), 0);
  lzma_options_lzma opt{};
  opt.lc = props % 9;
  opt.lp = (props / 9) % 5;
  opt.pb = props / 45;
  uint32_t dict = 0;
  for (int i = 0; i < 4; ++i) dict |= uint32_t(h[1 + i]) << (8 * i);
  opt.dict_size = dict < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : dict;
  uint64_t rawLength = 0;
  for (int i = 0; i < 8; ++i) rawLength |= uint64_t(h[5 + i]) << (8 * i);
  const bool known = rawLength != UINT64_MAX;
  if (known && int64_t(rawLength) < 0)
    throw PackArchiveError(label, "negative unpacked length " + std::to_string(int64_t(rawLength)), 5);
  if (known && rawLength > maxLength)
    throw PackArchiveError(label,
                           "unpacked length " + std::to_string(rawLength) + " exceeds the limit of " +
                               std::to_string(maxLength) + " bytes",
                           5);
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(opt, rawLength);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  const uint64_t mem = lzma_raw_decoder_memusage(filters);
  if (mem == UINT64_MAX)
    throw PackArchiveError(label,
                           "unsupported coder properties lc " + std::to_string(opt.lc) + " lp " +
                               std::to_string(opt.lp) + " pb " + std::to_string(opt.pb),
                           0);
  if (mem > kDecoderMemoryLimit)
    throw PackArchiveError(label, "dictionary size " + std::to_string(dict) + " needs more memory than allowed", 1);
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&strm, filters) != LZMA_OK)
    throw PackArchiveError(label, "cannot start the LZMA decoder for these properties", 0);
  std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&strm, lzma_end);
  bool finished = false;
  const lzma_ret r = Pump(strm, src, sink, finished, [&] {
    if (!known && strm.total_out > maxLength)
      throw PackArchiveError(label, "unpacked data exceeds the limit of " + std::to_string(maxLength) + " bytes",
                             sizeof h + strm.total_in);
  });
  if (r == LZMA_STREAM_END) {
    // Bytes after the end of the stream mean the header's length cut the data short (or
    // something was appended): the output would not be the file that was packed.
    uint8_t probe = 0;
    if (strm.avail_in > 0 || (!finished && src(&probe, 1) > 0))
      throw PackArchiveError(
          label, "data continues after the end of the stream (" + std::to_string(strm.total_out) + " bytes unpacked)",
          sizeof h + strm.total_in);
    return;
  }
  const uint64_t at = sizeof h + strm.total_in;
  if (r == LZMA_BUF_ERROR)
    throw PackArchiveError(label,
                           "data ends early: " + std::to_string(strm.total_out) + " bytes unpacked" +
                               (known ? " of " + std::to_string(rawLength) : std::string(", no end marker")),
                           at);
  if (r == LZMA_MEM_ERROR) throw PackArchiveError(label, "out of memory while decoding", at);
  throw PackArchiveError(label, "data does not decode (code " + std::to_string(int(r)) + ")", at);
}

// The previous output stays in place until the new one is whole: the rename replaces it in one
// step, and any failure before that leaves it as it was.
void DecodeToFile(const Source& src, const std::string& label, const std::string& outFile, uint64_t maxLength) {
  AsideFile out(outFile, label);
  Decode(
      src, [&](const uint8_t* d, size_t n) { out.Append(d, n); }, label, maxLength);
  out.Commit();
}

}  // namespace

PackArchiveError::PackArchiveError(std::string file, std::string problem, uint64_t offset)
    : std::runtime_error(Describe(file, problem, offset)),
      file_(std::move(file)),
      problem_(std::move(problem)),
      offset_(offset) {}

void CompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  InputFile in(inFile);
  AsideFile out(outFile, inFile);
  uint8_t header[kPackArchiveHeaderSize] = {};
  out.Append(header, sizeof header);
  uint64_t length = EncodeBody([&](uint8_t* b, size_t cap) { return in.Read(b, cap); },
                               [&](const uint8_t* d, size_t n) { out.Append(d, n); }, inFile);
  PutHeader(header, length);
  out.WriteAt(0, header, sizeof header);
  out.Commit();
}

std::string CompressLZMABytes(std::string_view data) {
  std::string result(kPackArchiveHeaderSize, '\0');
  uint64_t length = EncodeBody(
      MemorySource(data), [&](const uint8_t* d, size_t n) { result.append(reinterpret_cast<const char*>(d), n); },
      "(memory)");
  PutHeader(reinterpret_cast<uint8_t*>(result.data()), length);
  return result;
}

void DecompressFileLZMA(const std::string& inFile, const std::string& outFile, uint64_t maxLength) {
  InputFile in(inFile);
  DecodeToFile([&](uint8_t* b, size_t cap) { return in.Read(b, cap); }, inFile, outFile, maxLength);
}

void DecompressFileLZMABytes(std::string_view bytes, const std::string& outFile, uint64_t maxLength) {
  DecodeToFile(MemorySource(bytes), outFile + ".zip", outFile, maxLength);
}

std::string DecompressLZMABytes(std::string_view bytes, uint64_t maxLength, const std::string& name) {
  std::string result;
  Decode(
      MemorySource(bytes), [&](const uint8_t* d, size_t n) { result.append(reinterpret_cast<const char*>(d), n); },
      name, maxLength);
  return result;
}

}  // namespace lt
