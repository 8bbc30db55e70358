// Bundle reading: header and index validation, lookup tables, entry reads with CRC checks, and
// the thread-free asynchronous open.
#include "engine/bundle/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/log.h"

namespace lt {

namespace bf = bundle_format;

namespace {

// These helpers assemble little-endian values byte by byte, so the result depends neither on the
// host's byte order nor on the pointer's alignment.
uint16_t Get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }

// Folds ASCII letters only; bytes of multi-byte UTF-8 characters stay as they are, so accented
// letters still compare with case.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string_view BaseName(std::string_view s) {
  auto slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

// Cuts at the last dot, so "a.b.tpl" gives "a.b". A name whose only dot comes first, such as
// ".tpl", is kept whole instead of becoming empty.
std::string_view Stem(std::string_view base) {
  auto dot = base.rfind('.');
  return (dot == std::string_view::npos || dot == 0) ? base : base.substr(0, dot);
}

// Reads exactly `size` bytes at `offset`; false on a short read or an error (errno kept).
bool ReadExact(int fd, uint64_t offset, void* out, size_t size) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped. It
    // takes an explicit offset and leaves the descriptor's own position alone.
    ssize_t n = ::pread(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file sets no errno, so it is cleared here; ReadFailure takes 0 to mean that the
      // file ended early.
      if (n == 0) errno = 0;
      return false;
    }
    p += n, size -= size_t(n), offset += uint64_t(n);
  }
  return true;
}

std::string ReadFailure(const char* what) {
  return std::string(what) + (errno ? std::string(": ") + std::strerror(errno) : std::string(": file ended early"));
}

}  // namespace

Bundle::~Bundle() {
  if (fd_ >= 0) ::close(fd_);
}

void Bundle::OnObjectDestroyed() { Unload(); }

// Setting fd_ to -1 makes a second call do nothing and keeps the destructor from closing the
// descriptor twice. The entries stay, so Find still answers after unloading while Read throws.
void Bundle::Unload() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Handle<Bundle> Bundle::OpenOrThrow(const std::string& path) {
  Handle<Bundle> b(new Bundle);
  // The order matters: ReadIndex relies on the descriptor, file size, entry count, index size and
  // index checksum that OpenHeader stores.
  b->OpenHeader(path);
  b->ReadIndex();
  return b;
}

Handle<Bundle> Bundle::Open(const std::string& path) {
  try {
    // Only BundleError is turned into a log line and an empty handle; other exceptions, such as a
    // failed allocation, still reach the caller.
    return OpenOrThrow(path);
  } catch (const BundleError& e) {
    Debug::LogError(e.what());
    return nullptr;
  }
}

void Bundle::OpenHeader(const std::string& path) {
  path_ = path;
  auto slash = path.rfind('/');
  set_name(slash == std::string::npos ? path : path.substr(slash + 1));
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw BundleError(path, std::string("cannot open the file: ") + std::strerror(errno));
  struct stat st {};
  // Asks the open descriptor and not the path, so the size belongs to the very file being read
  // even if the path is replaced meanwhile.
  if (::fstat(fd_, &st) != 0) throw BundleError(path, std::string("cannot stat the file: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw BundleError(path, "not a regular file");
  fileSize_ = uint64_t(st.st_size);

  unsigned char h[bf::kHeaderSize];
  // This must come before the subtraction that computes `room`, which would wrap around for a file
  // shorter than the header.
  if (fileSize_ < bf::kHeaderSize)
    throw BundleError(path,
                      "truncated header: the file has " + std::to_string(fileSize_) + " bytes, the header needs 32", {},
                      fileSize_);
  if (!ReadExact(fd_, 0, h, sizeof h)) throw BundleError(path, ReadFailure("cannot read the header"), {}, 0);
  if (std::memcmp(h + bf::kOffMagic, bf::kMagic, sizeof bf::kMagic) != 0)
    throw BundleError(path, "bad magic: not a bundle file", {}, bf::kOffMagic);
  uint16_t version = Get16(h + bf::kOffVersion);
  // Checked ahead of the header checksum, so a file of another version is reported as such and not
  // as damaged.
  if (version != bf::kVersion)
    throw BundleError(path, "unsupported version " + std::to_string(version), {}, bf::kOffVersion);
  // The checksum covers the bytes in front of its own field. The flags, count and sizes below are
  // used only once it has matched.
  if (bf::Crc32(h, bf::kOffHeaderCrc) != Get32(h + bf::kOffHeaderCrc))
    throw BundleError(path, "header checksum mismatch", {}, bf::kOffHeaderCrc);
  uint16_t flags = Get16(h + bf::kOffFlags);
  if (flags != 0) throw BundleError(path, "unknown flags " + std::to_string(flags), {}, bf::kOffFlags);
  count_ = Get32(h + bf::kOffCount);
  indexSize_ = Get64(h + bf::kOffIndexSize);
  indexCrc_ = Get32(h + bf::kOffIndexCrc);
  const uint64_t room = fileSize_ - bf::kHeaderSize;
  // Limits the count to the records the file could physically hold, so the reserve in ReadIndex is
  // bounded by the file's size.
  if (uint64_t(count_) > room / bf::kEntrySize)
    throw BundleError(
        path,
        "entry count " + std::to_string(count_) + " too big for a file of " + std::to_string(fileSize_) + " bytes", {},
        bf::kOffCount);
  // The index is the entry table followed by the name pool, so it must hold at least the table and
  // end within the file.
  if (indexSize_ < uint64_t(count_) * bf::kEntrySize || indexSize_ > room)
    throw BundleError(path,
                      "index size " + std::to_string(indexSize_) + " does not fit " + std::to_string(count_) +
                          " entries in a file of " + std::to_string(fileSize_) + " bytes",
                      {}, bf::kOffIndexSize);
  // Entries refer to their names by a 32-bit offset, which could not reach all of a larger pool.
  if (indexSize_ - uint64_t(count_) * bf::kEntrySize > UINT32_MAX)
    throw BundleError(path, "name pool larger than 4 GiB", {}, bf::kOffIndexSize);
}

void Bundle::ReadIndex() {
  const std::string& path = path_;
  // indexSize_ was checked against the file's size, so this allocation is bounded by it.
  std::string index(size_t(indexSize_), '\0');
  if (!ReadExact(fd_, bf::kHeaderSize, index.data(), index.size()))
    throw BundleError(path, ReadFailure("cannot read the index"), {}, bf::kHeaderSize);
  // The whole index is verified before a single record is decoded. The checks below still run,
  // because a matching checksum does not prove that the writer produced sensible records.
  if (bf::Crc32(index.data(), index.size()) != indexCrc_)
    throw BundleError(path, "index checksum mismatch", {}, bf::kHeaderSize);
  const auto* ip = reinterpret_cast<const unsigned char*>(index.data());
  const uint64_t tableSize = uint64_t(count_) * bf::kEntrySize;
  const uint64_t poolSize = indexSize_ - tableSize;
  // Data may begin only at the first aligned offset after the index; entries are held to this even
  // when they are empty.
  const uint64_t dataStart = bf::AlignUp(bf::kHeaderSize + indexSize_);

  entries_.clear();
  entries_.reserve(count_);
  for (uint32_t i = 0; i < count_; ++i) {
    const unsigned char* rec = ip + uint64_t(i) * bf::kEntrySize;
    const uint64_t recAt = bf::kHeaderSize + uint64_t(i) * bf::kEntrySize;
    const uint32_t nameOff = Get32(rec + bf::kEntNameOffset);
    const uint16_t nameLen = Get16(rec + bf::kEntNameLength);
    const std::string entryLabel = "#" + std::to_string(i);
    // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFFF plus a length of 1 would
    // wrap to 0 and pass.
    if (uint64_t(nameOff) + nameLen > poolSize)
      throw BundleError(path, "name lies outside the name pool", entryLabel, recAt + bf::kEntNameOffset);
    std::string name(index.data() + tableSize + nameOff, nameLen);
    std::string why;
    // An invalid name is not printed as it is: the entry is named by its table position.
    if (!bf::IsValidName(name, &why)) throw BundleError(path, why, entryLabel, recAt + bf::kEntNameOffset);
    const uint8_t kind = rec[bf::kEntKind];
    // Must precede the cast to AssetKind below, so that entries_ holds known kinds only.
    if (!IsValidAssetKind(kind))
      throw BundleError(path, "unknown asset kind " + std::to_string(kind), name, recAt + bf::kEntKind);
    if (rec[bf::kEntReserved8] != 0 || Get32(rec + bf::kEntReserved32) != 0)
      throw BundleError(path, "reserved entry bytes are not zero", name, recAt + bf::kEntReserved8);
    const uint64_t off = Get64(rec + bf::kEntOffset);
    const uint64_t size = Get64(rec + bf::kEntSize);
    if (off < dataStart)
      throw BundleError(path, "data offset " + std::to_string(off) + " lies before the data region", name,
                        recAt + bf::kEntOffset);
    if (off % bf::kDataAlignment != 0)
      throw BundleError(path, "data offset " + std::to_string(off) + " is not 16-byte aligned", name,
                        recAt + bf::kEntOffset);
    // Comparing the size with what remains after the offset avoids the sum of both, which could
    // overflow. In a file of 1000 bytes, offset 960 leaves 40, so a size of 48 is refused.
    if (off > fileSize_ || size > fileSize_ - off)
      throw BundleError(path,
                        "data range " + std::to_string(off) + "+" + std::to_string(size) +
                            " runs past the end of the file (" + std::to_string(fileSize_) + " bytes)",
                        name, recAt + bf::kEntOffset);
    // Names must rise strictly in byte order. Comparing neighbours is enough to prove them unique,
    // and the binary search in FindRule depends on this order.
    if (!entries_.empty()) {
      const std::string& prev = entries_.back().name;
      if (name == prev) throw BundleError(path, "duplicate entry name", name, recAt + bf::kEntNameOffset);
      if (name < prev)
        throw BundleError(path, "entries out of name order (after '" + prev + "')", name, recAt + bf::kEntNameOffset);
    }
    entries_.push_back({std::move(name), AssetKind(kind), off, size, Get32(rec + bf::kEntCrc)});
  }

  // No two non-empty data ranges may share a byte.
  std::vector<uint32_t> byOffset;
  // Empty entries are left out because they occupy no bytes and may share an offset with another
  // entry.
  for (uint32_t i = 0; i < count_; ++i)
    if (entries_[i].size > 0) byOffset.push_back(i);
  // Sorts indices and not the entries, which must stay in name order. Equal offsets fall back to
  // the index, so the same file yields the same error.
  std::sort(byOffset.begin(), byOffset.end(), [&](uint32_t a, uint32_t b) {
    return entries_[a].offset != entries_[b].offset ? entries_[a].offset < entries_[b].offset : a < b;
  });
  // Once sorted by offset, checking neighbours is enough: the first range to overlap any earlier
  // one also overlaps its direct predecessor. Data at 64 with size 32 ends at 96, so a successor
  // at 80 is refused and one at 96 is accepted.
  for (size_t k = 1; k < byOffset.size(); ++k) {
    const auto& a = entries_[byOffset[k - 1]];
    const auto& b = entries_[byOffset[k]];
    if (b.offset < a.offset + a.size)
      throw BundleError(path, "data overlaps entry '" + a.name + "'", b.name,
                        bf::kHeaderSize + uint64_t(byOffset[k]) * bf::kEntrySize + bf::kEntOffset);
  }
  BuildLookup();
}

void Bundle::BuildLookup() {
  byLower_.clear(), byBase_.clear(), byStem_.clear();
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    const std::string lower = Lower(entries_[i].name);
    // `base` is a view into `lower`, so it is copied into a string for each key before `lower`
    // goes out of scope.
    std::string_view base = BaseName(lower);
    // Several entries can fold to one key, so each key holds a list. Indices are added in rising
    // order, which keeps the lists in table order.
    byLower_[lower].push_back(i);
    byBase_[std::string(base)].push_back(i);
    byStem_[std::string(Stem(base))].push_back(i);
  }
}

const BundleEntry* Bundle::FindRule(std::string_view name, const AssetKind* kind) const {
  auto ok = [&](const BundleEntry& e) { return !kind || e.kind == *kind; };
  // Rule 1: exact (entries are sorted by name).
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const BundleEntry& e, std::string_view n) { return e.name < n; });
  // An exact match of the wrong kind does not end the search. If "Hero" is a texture and a
  // template is wanted, the looser tables can still find "Hero.tpl" by its stem.
  if (it != entries_.end() && it->name == name && ok(*it)) return &*it;
  const std::string lower = Lower(name);
  // The tables go from strict to loose. A name containing a slash can match only in the first,
  // since the other two hold keys without directories.
  for (const auto* table : {&byLower_, &byBase_, &byStem_}) {
    auto f = table->find(lower);
    if (f == table->end()) continue;
    for (uint32_t i : f->second)
      if (ok(entries_[i])) return &entries_[i];
  }
  return nullptr;
}

const BundleEntry* Bundle::Find(std::string_view name, AssetKind kind) const { return FindRule(name, &kind); }
const BundleEntry* Bundle::Find(std::string_view name) const { return FindRule(name, nullptr); }

std::string Bundle::Read(const BundleEntry& e) const {
  if (fd_ < 0) throw BundleError(path_, "the bundle is unloaded", e.name, e.offset);
  // The entry's range was checked against the file's size when the bundle was opened. A file
  // changed since shows as a short read (it shrank) or a checksum mismatch (other bytes), so
  // the size is only looked at again to name a short read for what it is.
  std::string data(size_t(e.size), '\0');
  if (!ReadExact(fd_, e.offset, data.data(), data.size())) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && uint64_t(st.st_size) != fileSize_)
      throw BundleError(path_, "the file changed size since it was opened", e.name, e.offset);
    throw BundleError(path_, ReadFailure("cannot read the entry's data"), e.name, e.offset);
  }
  // Checked on every read, because opening verified the header and index but never the data.
  if (bf::Crc32(data.data(), data.size()) != e.crc)
    throw BundleError(path_, "data checksum mismatch", e.name, e.offset);
  return data;
}

std::optional<std::string> Bundle::LoadBytes(std::string_view name, AssetKind kind) const {
  const BundleEntry* e = Find(name, kind);
  if (!e) {
    // The second lookup ignores the kind, only to tell a name of another kind, which is logged,
    // from an absent name, which is not.
    if (const BundleEntry* other = Find(name)) {
      Debug::LogError(BundleError(path_,
                                  std::string("asset '") + std::string(name) + "' is " + AssetKindName(other->kind) +
                                      ", not " + (AssetKindName(kind) ? AssetKindName(kind) : "a valid kind"),
                                  other->name, other->offset)
                          .what());
    }
    return std::nullopt;
  }
  try {
    return Read(*e);
  } catch (const BundleError& err) {
    Debug::LogError(err.what());
    return std::nullopt;
  }
}

void Bundle::Verify() const {
  // The returned bytes are dropped; Read is called for its checks. One entry at a time is in
  // memory, and an unloaded bundle throws at its first entry.
  for (const auto& e : entries_) Read(e);
}

// ---- asynchronous open ----

Handle<BundleOpenRequest> BundleOpenRequest::Start(const std::string& path) {
  return Handle<BundleOpenRequest>(new BundleOpenRequest(path));
}

// Does one stage per call and nothing once finished. Between the stages bundle_ holds a
// half-opened bundle with its file open but no entries, which is why bundle() runs to the end
// before handing it out.
void BundleOpenRequest::Step() {
  if (stage_ >= 2) return;
  try {
    if (stage_ == 0) {
      bundle_ = Handle<Bundle>(new Bundle);
      bundle_->OpenHeader(path_);
      stage_ = 1;
    } else {
      bundle_->ReadIndex();
      stage_ = 2;
    }
  } catch (const BundleError& e) {
    // A failure at either stage also counts as finished: the partial bundle is dropped and the
    // message kept, so polling ends and bundle() returns none.
    error_ = e.what();
    bundle_.reset();
    stage_ = 2;
    Debug::LogError(error_);
  }
}

bool BundleOpenRequest::isDone() {
  // Asking is what drives the work: for a good file the first call reads the header and answers
  // false, and the second reads the index and answers true.
  Step();
  return stage_ >= 2;
}

float BundleOpenRequest::progress() const { return stage_ >= 2 ? 1.0f : stage_ * 0.5f; }

Handle<Bundle> BundleOpenRequest::bundle() {
  while (stage_ < 2) Step();
  // The loop above ends after at most two steps, since each one either advances the stage or fails
  // straight to 2.
  return bundle_;
}

}  // namespace lt
