// The version manifests: reading, the comparison and the persistent manifest's writer. See
// version_manifest.h for the invariants.
#include "host/boot/version_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <new>

#include "engine/core/log.h"
#include "host/resources/hot_res_naming.h"

namespace lt {

namespace fs = std::filesystem;

namespace {

// Reads XML catalogues of versioned files, decides where the current copy of each file is to be
// found, and keeps a record on disk of the copies already held. Both manifest parsers and the
// persistent loader go through ParseRoot, so the same limits apply before an entry is looked at.
// ApplyRemoteManifest puts the remote entries into the shared HotResManager state; CompareVersions
// then sets each item's path from the packaged and persistent manifests, and ItemsToDownload picks
// the items whose path is still ePath_None, so it must run after the comparison. SaveVersion
// changes the persistent record in memory only, and Write puts it on disk.
template <class T>
std::optional<T> ParseInt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// An absent attribute and one that is not a whole 32-bit number both give 0: "7" gives 7, while
// "7x" and "" give 0. Callers that must tell a missing value from zero parse the text themselves.
int32_t IntAttr(const pugi::xml_node& n, const char* name) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) return 0;
  return ParseInt32(a.value()).value_or(0);
}

// pugixml hands back an empty string for an absent attribute, so callers cannot tell absent from
// empty here.
std::string Text(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

// The document's shape against the limits, walked without recursion; empty when it is within.
std::string ShapeProblem(const pugi::xml_document& doc) {
  size_t elements = 0;
  // Top-level nodes are at depth 1. A step down counts whatever the node type, so the text inside
  // an element is one level deeper than the element.
  size_t depth = 1;
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element && ++elements > kManifestMaxElements)
      return "more than " + std::to_string(kManifestMaxElements) + " elements";
    if (pugi::xml_node c = n.first_child()) {
      if (++depth > kManifestMaxDepth)
        return "elements nested more than " + std::to_string(kManifestMaxDepth) + " deep";
      n = c;
      continue;
    }
    // Climbs until a node has a following sibling. The document node has neither sibling nor
    // parent, so climbing past it yields the empty node, which ends both loops.
    while (n && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n) n = n.next_sibling();
  }
  return {};
}

// Parses `bytes` into `doc` and returns its "root", or an empty node with the reason. Bytes a
// real manifest never reaches (size, element count, depth) are refused; the element count is
// bounded before parsing too (every element needs a '<'), so the tree never grows past it.
pugi::xml_node ParseRoot(pugi::xml_document& doc, std::string_view bytes, std::string& why,
                         unsigned options = pugi::parse_default) {
  if (bytes.size() > kManifestMaxBytes) {
    why = "more than " + std::to_string(kManifestMaxBytes) + " bytes";
    return {};
  }
  // An element written with separate opening and closing tags has two '<', hence the factor of 2;
  // the 16 leaves room for a declaration or a few comments. With a limit of 100 elements, up to
  // 216 '<' would pass. Self-closing elements need only one each, so the exact count is still left
  // to ShapeProblem.
  if (static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<')) > 2 * kManifestMaxElements + 16) {
    why = "more than " + std::to_string(kManifestMaxElements) + " elements";
    return {};
  }
  pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!r) {
    why = std::string(r.description()) + " at byte " + std::to_string(r.offset);
    return {};
  }
  why = ShapeProblem(doc);
  if (!why.empty()) {
    // Frees the refused tree at once, so a caller that keeps the document holds nothing of it.
    doc.reset();
    return {};
  }
  // The returned node is a handle into `doc`, so the document must outlive it. Only a top-level
  // "root" is found.
  pugi::xml_node root = doc.child("root");
  if (!root) why = "no element \"root\"";
  return root;
}

std::string Shown(std::string_view name) {
  std::string shown;
  // A NUL byte is spelled out as \0, so the log shows why such a name was refused.
  for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

void RefuseName(const std::string& where, std::string_view name) {
  Debug::LogError(where + ": refused the file name \"" + Shown(name) + "\": it would leave its directory");
}

// A catalogue name: inside its directory, none of the host's own names, and short enough to be
// written aside. Refused with an error line naming `where` otherwise.
bool AcceptCatalogueName(const std::string& where, std::string_view name) {
  // The path check comes first, so the host's naming rules are asked only about names that stay
  // inside the directory.
  if (!IsSafeFileName(name)) {
    RefuseName(where, name);
    return false;
  }
  if (auto why = res::CatalogueNameProblem(name)) {
    Debug::LogError(where + ": refused the file name \"" + Shown(name) + "\": " + *why);
    return false;
  }
  return true;
}

// Test seams: the system call that stores the bytes, and a check before the bytes are put
// together in memory (which may throw std::bad_alloc as an exhausted allocator would).
ssize_t (*g_writeCall)(int, const void*, size_t) = ::write;
std::function<void()> g_serializeFault;

// Collects the document's bytes; an allocation failure is remembered, never thrown through the
// XML library, and reported once the library returns.
struct StringWriter : pugi::xml_writer {
  std::string out;
  bool failed = false;
  void write(const void* data, size_t size) override {
    // Once one chunk is lost, later ones are dropped too; otherwise the text would go on with a
    // hole in it.
    if (failed) return;
    try {
      out.append(static_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
      failed = true;
      // Swapping with an empty string gives the memory back, which clear() need not do.
      std::string().swap(out);
    }
  }
};

// Writes all of `data` to `fd`.
bool WriteAll(int fd, const std::string& data) {
  // write() may store only part of the data. If 4 of 10 bytes are taken, the next call starts at
  // offset 4 with 6 left. Empty data succeeds without a call.
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = g_writeCall(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A signal arrived before anything was stored, so the same range is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress: a full device that does not say so
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Checks each part between slashes: "a/b.txt" passes, while "/a", "a//b", "a/", "./a" and "a/../b"
// are refused. Backslashes and NUL bytes are refused anywhere in the name.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The whole text must be the number, apart from spaces or tabs around it and a leading plus: " +12
// " gives 12, while "", "12a" and "99999999999" give nothing.
std::optional<int32_t> ParseInt32(std::string_view text) { return ParseInt<int32_t>(text); }
std::optional<int64_t> ParseInt64(std::string_view text) { return ParseInt<int64_t>(text); }

std::optional<RemoteManifest> ParseRemoteManifest(std::string_view bytes, const std::string& packName,
                                                  const std::string& source) {
  pugi::xml_document doc;
  std::string why;
  pugi::xml_node root = ParseRoot(doc, bytes, why);
  if (!root) {
    Debug::LogError("远程版本信息文件 " + source + " 无法解析: " + why);
    return std::nullopt;
  }
  RemoteManifest m;
  m.versionurl = Text(root, "versionurl");
  // The addresses keep this order. An absent attribute is skipped, but one that is present and
  // empty still adds an empty entry.
  for (const char* key : {"url", "url2", "url3"})
    if (pugi::xml_attribute a = root.attribute(key)) m.urls.emplace_back(a.value());
  if (pugi::xml_attribute a = root.attribute("downshowsize")) {
    const std::string s = a.value();
    char* end = nullptr;
    // strtod sets errno only on failure, so an old value has to be cleared before the range check
    // below.
    errno = 0;
    const double v = s.empty() ? 0.0 : std::strtod(s.c_str(), &end);
    const bool whole = !s.empty() && end == s.c_str() + s.size() && errno == 0;
    // Anything but a finite number above zero falls back to 1: "2" gives 2, while "0", "-3",
    // "abc", "inf" and "1e999" give 1. Without the attribute the field keeps its initial value.
    m.downShowRate = whole && std::isfinite(v) && v > 0 ? v : 1.0;
  }
  m.needSpace = ParseInt64(Text(root, "needspace")).value_or(0);
  m.needRam = ParseInt64(Text(root, "needram")).value_or(0);
  m.ver = ParseInt32(Text(root, "ver")).value_or(0);

  std::map<std::string, bool> seen;
  for (pugi::xml_node e : root.children()) {
    if (e.type() != pugi::node_element) continue;
    const std::string type = Text(e, "type");
    const std::string name = Text(e, "name");
    if (type == "channel") {
      // A channel entry describes a pack, not a file, and counts only for the pack name asked for.
      // If several match, the last usable one wins.
      if (name != packName) continue;
      pugi::xml_attribute ver = e.attribute("ver"), url = e.attribute("url");
      if (!ver || !url) continue;
      // Version and address are set together, so an unreadable version cannot leave the address of
      // one entry beside the version of another.
      if (auto v = ParseInt32(ver.value())) {
        m.remoteMainVer = *v;
        m.remotePackUrl = url.value();
      }
      continue;
    }
    if (!AcceptCatalogueName("远程版本信息文件 " + source, name)) continue;
    // Only accepted names get this far, so a refused entry never takes the place of a later one.
    if (!seen.emplace(name, true).second) {
      Debug::LogError("远程版本信息文件 " + source + ": the file \"" + name +
                      "\" is listed twice; the first entry is kept");
      continue;
    }
    HotResManager::Item it;
    it.type = type;
    it.name = name;
    it.ver = IntAttr(e, "ver");
    it.pack = IntAttr(e, "pack");
    it.zipType = IntAttr(e, "zip");
    it.md5 = Text(e, "md5");
    it.md5zip = Text(e, "md5zip");
    it.size = IntAttr(e, "size");
    // The day threshold travels beside the item; ApplyRemoteManifest uses it to turn on the item's
    // pack.
    m.items.emplace_back(std::move(it), IntAttr(e, "lday"));
  }
  return m;
}

int32_t DaysSinceFirstStart(const std::string& firstGameTime, int64_t nowFileTime) {
  auto first = ParseInt64(firstGameTime);
  // An unreadable start time, or one later than now, counts as day 0, which reaches no positive
  // day threshold.
  if (!first || *first > nowFileTime) return 0;
  constexpr int64_t kTicksPerDay = 864000000000LL;
  // The division drops the part day: a difference of 2160000000000 ticks is 2.5 days and gives 2.
  const int64_t days = (nowFileTime - *first) / kTicksPerDay;
  return days > INT32_MAX ? INT32_MAX : static_cast<int32_t>(days);
}

void ApplyRemoteManifest(const RemoteManifest& m, int32_t days) {
  // Addresses are appended to the shared list, so applying a manifest twice lists them twice.
  for (const std::string& u : m.urls) HotResManager::urls.push_back(u);
  HotResManager::nDownloadShowRate = m.downShowRate;
  Debug::Log("远程version版本=" + std::to_string(m.ver));
  for (const auto& [item, lday] : m.items) {
    // emplace leaves an existing entry untouched, and an entry left out here does not turn on its
    // pack either.
    if (!HotResManager::items.emplace(item.name, item).second) {
      Debug::LogError("the catalogue already holds \"" + item.name + "\"; the remote entry is left out");
      continue;
    }
    // One file that has reached its day turns on its whole pack. With a threshold of 3, day 2 does
    // nothing and day 3 turns it on; a threshold of 0 never does.
    if (lday > 0 && days >= lday && !HotResManager::IsUsePack(item.pack)) HotResManager::SetUsePack(item.pack);
  }
}

std::map<std::string, std::string> ParseAbcodes(std::string_view text) {
  std::map<std::string, std::string> out;
  // Without this, a UTF-8 byte order mark would become part of the first name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      pos = end + 1;
      // Takes "\r\n" as one line end; a lone "\r" or "\n" ends a line as well.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    const size_t comma = line.find(',');
    // A line must hold exactly one comma: "a,b" is kept, while "a", "a,b,c" and empty lines are
    // passed over without a message.
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos) continue;
    std::string_view from = line.substr(0, comma), to = line.substr(comma + 1);
    if (!IsSafeFileName(from) || !IsSafeFileName(to)) {
      RefuseName("abcode.txt", IsSafeFileName(from) ? to : from);
      continue;
    }
    // A repeated left-hand name takes the last value, unlike the remote manifest, where the first
    // entry stays.
    out[std::string(from)] = std::string(to);
  }
  return out;
}

std::optional<PackagedManifest> ParsePackagedManifest(std::string_view bytes, const std::string& packName,
                                                      const std::string& source) {
  pugi::xml_document doc;
  std::string why;
  pugi::xml_node root = ParseRoot(doc, bytes, why);
  if (!root) {
    Debug::LogError("本地版本信息文件 " + source + " 无法解析, every file counts as not packaged: " + why);
    return std::nullopt;
  }
  PackagedManifest m;
  for (pugi::xml_node e : root.children()) {
    if (e.type() != pugi::node_element) continue;
    const std::string name = Text(e, "name");
    if (Text(e, "type") == "channel") {
      if (name != packName) continue;
      // The lowest version among the matching channel entries is kept: 5 and 3 give 3. If none can
      // be read, appVer stays unset and NeedsForcedUpgrade says no.
      if (auto v = ParseInt32(Text(e, "ver"))) m.appVer = m.appVer ? std::min(*m.appVer, *v) : *v;
      continue;
    }
    if (!IsSafeFileName(name)) {
      RefuseName("本地版本信息文件 " + source, name);
      continue;
    }
    // A file marked as pack 1 is recorded as version 0, so a catalogue version of 1 or more counts
    // as newer. A repeated name keeps its last entry.
    m.items[name] = IntAttr(e, "pack") == 1 ? 0 : IntAttr(e, "ver");
  }
  return m;
}

// Without a packaged manifest or a version in it nothing is forced. Version 3 against a remote 4
// gives true; equal versions give false.
bool NeedsForcedUpgrade(const PackagedManifest* packaged, int32_t remoteMainVer) {
  return packaged && packaged->appVer && *packaged->appVer < remoteMainVer;
}

// The map's nodes are handles into `doc`, so the two must be replaced together. Holding them
// behind a pointer keeps the handles valid when the manifest is moved.
struct PersistentManifest::Doc {
  pugi::xml_document doc;
  std::map<std::string, pugi::xml_node> docMap;
};

PersistentManifest::PersistentManifest() : doc_(std::make_unique<Doc>()) { doc_->doc.append_child("root"); }
// Defined here because destroying the unique_ptr needs the complete Doc type.
PersistentManifest::~PersistentManifest() = default;
// The moved-from manifest is left without a document, which SaveVersion checks for.
PersistentManifest::PersistentManifest(PersistentManifest&&) noexcept = default;
PersistentManifest& PersistentManifest::operator=(PersistentManifest&&) noexcept = default;

PersistentManifest PersistentManifest::Load(const std::string& dir, const std::string& name) {
  // Starts as a usable empty manifest, which the early returns below hand back as it is.
  PersistentManifest m;
  const fs::path path = fs::path(dir) / name;
  std::error_code ec;
  // A missing or empty file is an ordinary first start and is not logged.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0 || ec) return m;
  std::string bytes;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      Debug::LogError("persistentDataPath/" + name + " cannot be read: " + std::strerror(errno) +
                      "; a new one is started");
      return m;
    }
    char buf[65536];
    size_t n;
    // One byte past the limit is enough for the parse to refuse the file.
    while (bytes.size() <= kManifestMaxBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  // Parsed into a separate Doc, so the empty one in `m` stays whole if the file is refused.
  auto doc = std::make_unique<Doc>();
  std::string why;
  // Keeping the declaration as a node lets Serialize write it back; a document without one is
  // saved without one.
  pugi::xml_node root = ParseRoot(doc->doc, bytes, why, pugi::parse_default | pugi::parse_declaration);
  if (!root) {
    const fs::path aside = fs::path(dir) / (name + res::kBrokenSuffix);
    // Moving the unreadable file away keeps its content from being replaced by the next Write
    // under the same name.
    fs::rename(path, aside, ec);
    Debug::LogError("persistentDataPath/" + name + " cannot be parsed (" + why + "); it is set aside as " +
                    aside.filename().string() + (ec ? " (the rename failed: " + ec.message() + ")" : "") +
                    " and a new one is started: every file counts as missing");
    m.setAside_ = true;
    return m;
  }
  for (pugi::xml_node e : root.children()) {
    if (e.type() != pugi::node_element) continue;
    const std::string fname = Text(e, "name");
    // An entry under one of the host's own names (an earlier build may have recorded it) is not
    // read and never updated: the catalogue cannot hold that name any more.
    if (!AcceptCatalogueName("persistentDataPath/" + name, fname)) continue;
    // Recorded before the version check, so that SaveVersion later updates this element instead of
    // adding a second one for the same file.
    doc->docMap[fname] = e;
    auto ver = ParseInt32(Text(e, "ver"));
    if (!ver) {
      Debug::LogError("persistentDataPath/" + name + ": the file \"" + fname +
                      "\" has no version; it counts as missing");
      continue;
    }
    m.versions_[fname] = *ver;
    m.zipDone_[fname] = IntAttr(e, "zipDone");
  }
  m.doc_ = std::move(doc);
  return m;
}

bool PersistentManifest::SaveVersion(const std::string& name, const HotResManager::Item& it) {
  if (!doc_) {
    Debug::LogError("persistentDataPath/version.xml failed to open");
    return false;
  }
  if (!AcceptCatalogueName("SaveVersion", name)) return false;
  // For a new name this inserts an empty handle. Because `e` is a reference, the element created
  // below lands in the map and the next save finds it.
  pugi::xml_node& e = doc_->docMap[name];
  if (!e) {
    pugi::xml_node root = doc_->doc.child("root");
    e = root.append_child("file");
    e.append_attribute("name") = name.c_str();
  }
  const char* zipDone = it.zipStatus == eZipStatus_Finish ? "1" : "0";
  // Only absent attributes are added; existing ones are overwritten in place, and other attributes
  // of the entry stay as they are.
  for (const char* key : {"ver", "md5", "pack", "zipDone"})
    if (!e.attribute(key)) e.append_attribute(key);
  e.attribute("ver") = std::to_string(it.ver).c_str();
  e.attribute("md5") = it.md5.c_str();
  e.attribute("pack") = std::to_string(it.pack).c_str();
  e.attribute("zipDone") = zipDone;
  // The lookup maps follow the document, so a later comparison sees the new version without
  // loading again.
  versions_[name] = it.ver;
  zipDone_[name] = it.zipStatus == eZipStatus_Finish ? 1 : 0;
  return true;
}

std::string PersistentManifest::Serialize() const {
  if (g_serializeFault) g_serializeFault();
  StringWriter w;
  // The document's depth is bounded when it is read, so indenting costs at most that factor.
  doc_->doc.save(w, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  if (w.failed) throw std::bad_alloc();
  // `out` is a member, so without the move the return would copy the whole text.
  return std::move(w.out);
}

void PersistentManifest::SetWriteFaultsForTest(ssize_t (*writeCall)(int, const void*, size_t),
                                               std::function<void()> serializeFault) {
  // A null pointer restores the real system call; an empty function switches the other check off.
  g_writeCall = writeCall ? writeCall : ::write;
  g_serializeFault = std::move(serializeFault);
}

// The text goes to a temporary file, is synced, and is then renamed over the old one, so a reader
// finds either the old manifest or the complete new one.
bool PersistentManifest::Write(const std::string& dir, const std::string& name) const {
  if (!IsSafeFileName(name)) {
    RefuseName("SaveVersion", name);
    return false;
  }
  const std::string path = (fs::path(dir) / name).string();
  // The temporary file is in the same directory, because rename cannot cross file systems.
  const std::string tmp = path + res::kTempSuffix;
  std::string data;
  try {
    // Built before any file is opened, so running out of memory leaves the disk untouched.
    data = Serialize();
  } catch (const std::bad_alloc&) {
    Debug::LogError("persistentDataPath/" + name + " could not be written (out of memory); the previous file stays");
    return false;
  }
  auto fail = [&](const char* step) {
    // The message has to be built before unlink, which may change errno.
    Debug::LogError("persistentDataPath/" + name + " could not be written (" + step + ": " + std::strerror(errno) +
                    "); the previous file stays");
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open");
  // The sync comes before the rename, so that after a crash the final name does not point at data
  // that was never stored.
  if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
    // close() may overwrite errno, so the cause of the failure is kept for the message.
    const int e = errno;
    ::close(fd);
    errno = e;
    return fail("write");
  }
  if (::close(fd) != 0) return fail("close");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename");
  // Syncing the directory makes the rename itself last through a crash. A failure here is not
  // reported, since the new file is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Tries the packaged copy first, then the persistent one; what neither can supply is counted for
// download. Items of packs not in use are passed over with their path unchanged.
CompareResult CompareVersions(std::map<std::string, HotResManager::Item>& items, const PackagedManifest* packaged,
                              const PersistentManifest& persistent, bool isEmulator,
                              const std::function<bool(int)>& isUsePack) {
  CompareResult r;
  for (auto& [name, it] : items) {
    if (!isUsePack(it.pack)) continue;
    if (!IsSafeFileName(name)) {
      // The catalogue is filled only from checked names; this keeps a stray one unreachable.
      RefuseName("the comparison", name);
      continue;
    }
    bool packagedCurrent = false;
    // Only pack 0 can be served from the package. A packaged version 5 satisfies a catalogue
    // version of 5 or 4, but not 6.
    if (packaged && it.pack == 0) {
      auto pk = packaged->items.find(name);
      packagedCurrent = pk != packaged->items.end() && pk->second >= it.ver;
    }
    if (packagedCurrent) {
      if (it.zipType == 0) {
        it.path = ePath_Packaged;
        continue;
      }
      // A zipped file cannot be used from the package directly, so its path is the unpacked copy,
      // even while the unpacking is still to be done.
      it.path = ePath_PersistantDataPath;
      auto zd = persistent.zipDone().find(name);
      if (zd != persistent.zipDone().end() && zd->second != 0) continue;
      // Whatever lies under this name was not recorded as fully unpacked, so it is listed for
      // deletion before the unpacking.
      r.toDelete.push_back(name);
      // Type 1 is unpacked at once everywhere. Type 3, for example, waits in the late list with 3
      // as its rank, but on an emulator it joins the immediate list and raises the notice.
      if (it.zipType == 1 || isEmulator) {
        r.atOnce.push_back(name);
        r.atOnceSize += it.size;
        if (it.zipType != 1) r.emulatorNotice = true;
      } else {
        r.late.emplace_back(name, it.zipType);
        r.lateSize += it.size;
        it.zipStatus = eZipStatus_Wait;
      }
      continue;
    }
    auto pv = persistent.versions().find(name);
    if (pv != persistent.versions().end() && pv->second >= it.ver) {
      it.path = ePath_PersistantDataPath;
      continue;
    }
    // The path is left alone here: ItemsToDownload finds these files by their ePath_None, so items
    // must come in with that value.
    ++r.files_total;
    r.files_totalSize += it.size;
  }
  return r;
}

std::vector<std::string> LateUnzipNames(std::vector<std::pair<std::string, int32_t>> late) {
  // Higher ranks come first, and equal ones keep their order: (a,2), (b,5), (c,2) gives b, a, c.
  std::stable_sort(late.begin(), late.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  names.reserve(late.size());
  for (auto& [name, order] : late) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> ItemsToDownload(const std::map<std::string, HotResManager::Item>& items,
                                         const std::function<bool(int)>& isUsePack) {
  std::vector<std::string> out;
  // Needs the same pack predicate as CompareVersions, or the list will not match the totals
  // counted there.
  for (const auto& [name, it] : items)
    if (it.path == ePath_None && isUsePack(it.pack)) out.push_back(name);
  return out;
}

bool RemovePersistentFile(const std::string& dir, const std::string& name) {
  if (!IsSafeFileName(name)) {
    RefuseName("delete", name);
    return false;
  }
  std::error_code ec;
  // Removing a file that does not exist sets no error, so it counts as success.
  fs::remove(fs::path(dir) / name, ec);
  if (ec) {
    Debug::LogError("persistentDataPath/" + name + " cannot be deleted: " + ec.message());
    return false;
  }
  return true;
}

}  // namespace lt
