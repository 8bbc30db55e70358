// Bundle writing: validate every name first, lay out the index (its size is known from the
// names alone), stream each entry's data at its aligned offset computing the CRC on the way,
// then fill in the index and the header and rename the finished file into place.
#include "engine/bundle/bundle_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lt {

namespace bf = bundle_format;

// Nothing is checked when an entry is added, here or in AddFile: a bad name, a bad kind or a
// duplicate is accepted and reported later by Write.
void BundleWriter::AddBytes(std::string name, AssetKind kind, std::string bytes) {
  entries_.push_back({std::move(name), kind, false, std::move(bytes)});
}

void BundleWriter::AddFile(std::string name, AssetKind kind, std::string sourcePath) {
  entries_.push_back({std::move(name), kind, true, std::move(sourcePath)});
}

namespace {

// Shifting fixes the byte order whatever the host's own is: 0x1234 is stored as 34 12.
void Put16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The output file under its temporary name; removed unless Commit succeeds.
class AsideFile {
 public:
  explicit AsideFile(const std::string& path) : path_(path), tmp_(path + ".part") {
    // O_TRUNC discards anything an interrupted run left under the temporary name. If the open
    // fails the constructor throws, so the destructor does not run and no file is unlinked.
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) Fail("cannot create the file: ");
  }
  ~AsideFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tmp_.c_str());
  }
  // pwrite may store fewer bytes than asked, so pointer, size and offset advance together until
  // nothing is left. A size of 0 writes nothing, which is how an empty entry passes through.
  void WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("write failed at offset " + std::to_string(offset) + ": ");
      p += n, size -= size_t(n), offset += uint64_t(n);
    }
  }
  // The order matters: fsync brings the data to storage before the rename makes it visible, so the
  // final name does not end up on a file whose contents are still pending.
  void Commit() {
    if (::fsync(fd_) != 0) Fail("fsync failed: ");
    if (::close(fd_) != 0) {
      // The descriptor number may already be in use elsewhere after a failed close, so -1 keeps
      // the destructor from closing it again.
      fd_ = -1;
      Fail("close failed: ");
    }
    fd_ = -1;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) Fail("cannot rename the finished file into place: ");
    committed_ = true;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw BundleError(path_, what + std::strerror(errno)); }
  std::string path_, tmp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

void BundleWriter::Write(const std::string& path, const Progress& progress) const {
  // Sorting pointers keeps the method const and copies no entry data. They point into entries_, so
  // the progress callback must not add entries while Write runs.
  std::vector<const Entry*> order;
  order.reserve(entries_.size());
  for (const auto& e : entries_) {
    std::string why;
    if (!bf::IsValidName(e.name, &why)) throw BundleError(path, why, e.name);
    if (!IsValidAssetKind(uint8_t(e.kind)))
      throw BundleError(path, "invalid asset kind " + std::to_string(int(e.kind)), e.name);
    order.push_back(&e);
  }
  // std::string compares characters as unsigned bytes, which is the order the format demands.
  // Equal names also end up side by side, so the duplicate check need only compare neighbours.
  std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i]->name == order[i - 1]->name) throw BundleError(path, "duplicate entry name", order[i]->name);
  if (order.size() > UINT32_MAX) throw BundleError(path, "too many entries");

  const uint64_t count = order.size();
  uint64_t poolSize = 0;
  for (const auto* e : order) poolSize += e->name.size();
  // Name offsets are stored in 32 bits, so the pool as a whole has to fit that range.
  if (poolSize > UINT32_MAX) throw BundleError(path, "entry names too long in total");
  const uint64_t indexSize = count * bf::kEntrySize + poolSize;
  std::string index(size_t(indexSize), '\0');
  auto* ip = reinterpret_cast<unsigned char*>(index.data());
  {
    // This pass fills what is known beforehand; offset, size and CRC stay zero until the data
    // loop. nameOff counts from the start of the pool, which begins right after the last record.
    uint64_t nameOff = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const auto* e = order[i];
      unsigned char* rec = ip + i * bf::kEntrySize;
      Put32(rec + bf::kEntNameOffset, uint32_t(nameOff));
      Put16(rec + bf::kEntNameLength, uint16_t(e->name.size()));
      rec[bf::kEntKind] = uint8_t(e->kind);
      std::memcpy(ip + count * bf::kEntrySize + nameOff, e->name.data(), e->name.size());
      nameOff += e->name.size();
    }
  }

  AsideFile out(path);
  // For two entries named "a" and "bc" the index takes 2 * 32 + 3 = 67 bytes, so it ends at 32 +
  // 67 = 99 and the first data starts at 112, after 13 bytes of padding.
  uint64_t pos = bf::AlignUp(bf::kHeaderSize + indexSize);
  uint64_t end = bf::kHeaderSize + indexSize;  // bytes laid out so far
  // A gap is at most 15 bytes, so one alignment unit of zeros covers it.
  static const char zeros[bf::kDataAlignment] = {};
  std::unique_ptr<char[]> buf;
  constexpr size_t kChunk = 1 << 20;
  for (uint64_t i = 0; i < count; ++i) {
    const auto* e = order[i];
    // Zero padding up to the aligned start, written even before an empty entry so that every
    // offset lies inside the file.
    if (end < pos) out.WriteAt(end, zeros, size_t(pos - end));
    uint32_t crc = 0;
    uint64_t size = 0;
    if (!e->fromFile) {
      out.WriteAt(pos, e->data.data(), e->data.size());
      crc = bf::Crc32(e->data.data(), e->data.size());
      size = e->data.size();
    } else {
      int fd = ::open(e->data.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        throw BundleError(path, "cannot read source file '" + e->data + "': " + std::strerror(errno), e->name);
      if (!buf) buf.reset(new char[kChunk]);
      for (;;) {
        ssize_t n = ::read(fd, buf.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          // close may overwrite errno, so the error of the read is saved first.
          int err = errno;
          ::close(fd);
          throw BundleError(path, "cannot read source file '" + e->data + "': " + std::strerror(err), e->name);
        }
        if (n == 0) break;
        // The stored size is the sum of the bytes read, not a size asked for beforehand, so size
        // and CRC describe the same bytes even if the source changed length.
        out.WriteAt(pos + size, buf.get(), size_t(n));
        crc = bf::Crc32(buf.get(), size_t(n), crc);
        size += uint64_t(n);
      }
      ::close(fd);
    }
    unsigned char* rec = ip + i * bf::kEntrySize;
    Put64(rec + bf::kEntOffset, pos);
    Put64(rec + bf::kEntSize, size);
    Put32(rec + bf::kEntCrc, crc);
    // Five bytes at 112 end at 117, and the next entry starts at 128. The padding is written by
    // the next round, so none follows the last entry.
    end = pos + size;
    pos = bf::AlignUp(end);
    if (progress) progress(size_t(i + 1), size_t(count), e->name);
  }

  unsigned char header[bf::kHeaderSize] = {};
  std::memcpy(header + bf::kOffMagic, bf::kMagic, sizeof bf::kMagic);
  Put16(header + bf::kOffVersion, bf::kVersion);
  Put16(header + bf::kOffFlags, 0);
  Put32(header + bf::kOffCount, uint32_t(count));
  Put64(header + bf::kOffIndexSize, indexSize);
  Put32(header + bf::kOffIndexCrc, bf::Crc32(index.data(), index.size()));
  // The header CRC covers the 28 bytes before its own field, so it must come after every other
  // field, the index CRC included.
  Put32(header + bf::kOffHeaderCrc, bf::Crc32(header, bf::kOffHeaderCrc));
  out.WriteAt(0, header, sizeof header);
  out.WriteAt(bf::kHeaderSize, index.data(), index.size());
  out.Commit();
}

}  // namespace lt
