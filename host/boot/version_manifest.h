// The three "version.xml" documents of the content update and the decisions taken from them:
// the remote manifest (the truth about every downloadable file, the download bases and the
// application version the server requires), the unpack-name table "abcode.txt", the packaged
// manifest (what the installation carries) and the persistent manifest (what this installation
// has downloaded or unpacked), then the comparison that decides, for every catalogue file,
// where it is read from or that it must be fetched.
//
// Everything here works on bytes, files and plain values so that the boot object's frame tasks
// call it between their waits; nothing here shows UI or waits.
//
// Invariants:
// - Manifests are outside input. A file name that could leave its directory (see
//   IsSafeFileName) is refused with an error line wherever it appears and is never added to
//   the catalogue, recorded, read, written or deleted.
// - A manifest that does not parse is a clear error line: the remote one is a failed request
//   (no value), the packaged one counts as missing (no value), the persistent one is moved
//   aside under "<name>.broken" and a fresh document is started.
// - A catalogue name is also none of the names the host keeps for itself in the persistent
//   data directory, and short enough to be written aside (res::CatalogueNameProblem): such an
//   entry is refused with an error line naming it, never fetched, recorded or touched.
// - Every manifest (remote, packaged, persistent) is read within limits that a real one never
//   reaches: kManifestMaxBytes, kManifestMaxElements, kManifestMaxDepth. A document beyond
//   them is refused like one that does not parse, with a message naming the file.
// - The persistent manifest file is only ever replaced whole: written to "<name>.tmp", flushed
//   to storage and renamed over the old one, so a crash at any moment leaves the previous or
//   the new file. A write that fails at any step (memory, a full device, a short write) is a
//   failure with an error line, and the previous file stays as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/resources/hot_res_manager.h"

namespace lt {

// Limits on a manifest document. A real manifest is "root" holding one element per file (depth
// 2), some thousands of them, a few hundred bytes each.
inline constexpr size_t kManifestMaxBytes = size_t{64} << 20;
inline constexpr size_t kManifestMaxElements = 500000;
inline constexpr size_t kManifestMaxDepth = 8;

// True when `name` names a file inside its directory: not empty, not absolute, no NUL, no
// backslash, no "." or ".." component and no empty component.
bool IsSafeFileName(std::string_view name);

// Decimal readings as the manifests use them: optional surrounding blanks, an optional sign,
// digits, within range. None otherwise.
std::optional<int32_t> ParseInt32(std::string_view text);
std::optional<int64_t> ParseInt64(std::string_view text);

// The remote manifest as read, before it reaches the catalogue.
struct RemoteManifest {
  std::string versionurl;         // redirection target; empty when none
  std::vector<std::string> urls;  // "url", "url2", "url3", those present, in this order
  double downShowRate = 1.0;      // "downshowsize"; 1.0 unless a finite number above 0
  int64_t needSpace = 0;          // "needspace"; 0 when it does not parse
  int64_t needRam = 0;            // "needram"; 0 when it does not parse
  int32_t ver = 0;                // "ver"; 0 when missing or not a number
  // From the channel entry of this application, when its "ver" and "url" are both present and
  // "ver" parses; otherwise 0 and empty (no upgrade is ever forced).
  int32_t remoteMainVer = 0;
  std::string remotePackUrl;
  // One per file entry in document order, a name kept once (the first); each paired with its
  // "lday" (0 when absent).
  std::vector<std::pair<HotResManager::Item, int32_t>> items;
};

// Parses a remote manifest. The caller follows `versionurl` of the first document only and
// then uses the target's document whole (its own `versionurl` is not followed). None, with an
// error line naming `source`, when the bytes are not an XML document with an element "root"
// within the limits. Entries with an unsafe, reserved, too long or duplicate name are left
// out, each with an error line.
std::optional<RemoteManifest> ParseRemoteManifest(std::string_view bytes, const std::string& packName,
                                                  const std::string& source);

// Whole days (fraction cut off) from the first start to now, both given as Windows file times
// (100-nanosecond ticks); 0 when the first start is unknown (not a number) or in the future.
int32_t DaysSinceFirstStart(const std::string& firstGameTime, int64_t nowFileTime);

// Puts a remote manifest into the catalogue: appends the bases to HotResManager::urls, sets
// nDownloadShowRate, adds every item to items (an item already there is kept, with an error
// line) and activates a pack whose file has an "lday" above 0 that `days` has reached. Logs
// "远程version版本=" with the manifest version.
void ApplyRemoteManifest(const RemoteManifest& m, int32_t days);

// The unpack-name table: every line with exactly one "," gives (packaged name, stored name).
// Line ends "\n", "\r\n" or "\r"; a leading UTF-8 byte-order mark is skipped. A pair with an
// unsafe name on either side is refused with an error line.
std::map<std::string, std::string> ParseAbcodes(std::string_view text);

// What the packaged manifest says.
struct PackagedManifest {
  // The installed application version: the lowest parsing "ver" of a channel entry of this
  // application; none without such an entry.
  std::optional<int32_t> appVer;
  // File name → version (0 for an entry of pack 1); a name seen twice keeps the last value.
  std::map<std::string, int32_t> items;
};

// None, with an error line naming `source`, when the bytes do not parse (every file then counts
// as not packaged). Unsafe names are left out with an error line.
std::optional<PackagedManifest> ParsePackagedManifest(std::string_view bytes, const std::string& packName,
                                                      const std::string& source);

// Whether the installation is too old for the server: the installed application version is
// known and lower than the one the server requires. Equal versions never force an upgrade.
bool NeedsForcedUpgrade(const PackagedManifest* packaged, int32_t remoteMainVer);

// The persistent manifest: the document in memory, which collects every change for the whole
// process, and the file in the persistent data directory, which lags behind it until Write.
class PersistentManifest {
 public:
  // Reads `dir`/`name` when it exists and is not empty. A file that does not parse (or has no
  // element "root") is renamed to "<name>.broken" (replacing an earlier one), with an error
  // line, and a fresh document is started; so is a missing or empty file, silently.
  static PersistentManifest Load(const std::string& dir, const std::string& name);
  // A fresh document: just the element "root".
  PersistentManifest();
  ~PersistentManifest();
  PersistentManifest(PersistentManifest&&) noexcept;
  PersistentManifest& operator=(PersistentManifest&&) noexcept;

  // Name → "ver" (entries whose "ver" does not parse are left out, with an error line).
  const std::map<std::string, int32_t>& versions() const { return versions_; }
  // Name → "zipDone" (0 when absent or not a number).
  const std::map<std::string, int32_t>& zipDone() const { return zipDone_; }
  // Whether the file was set aside as unreadable by Load.
  bool setAside() const { return setAside_; }

  // Records `it` under `name` in the document in memory only: updates its element or appends a
  // new "file" element with "name", "ver", "md5", "pack", "zipDone" in this order. False, with an
  // error line, for an unsafe name.
  bool SaveVersion(const std::string& name, const HotResManager::Item& it);

  // The document's bytes as Write stores them; std::bad_alloc when memory runs out (never a
  // cut-short text).
  std::string Serialize() const;
  // Test seams: `writeCall` stores the bytes in place of ::write (null: ::write again), and
  // `serializeFault`, when set, runs before the bytes are put together and may throw
  // std::bad_alloc.
  static void SetWriteFaultsForTest(ssize_t (*writeCall)(int, const void*, size_t),
                                    std::function<void()> serializeFault = {});
  // Replaces `dir`/`name` with the document: writes "<name>.tmp", flushes it, renames it into
  // place and flushes the directory. False, with an error line, when any step fails (the
  // previous file then stays as it was).
  bool Write(const std::string& dir, const std::string& name) const;

 private:
  struct Doc;
  std::unique_ptr<Doc> doc_;
  std::map<std::string, int32_t> versions_;
  std::map<std::string, int32_t> zipDone_;
  bool setAside_ = false;
};

// The outcome of comparing every active catalogue file with the packaged and persistent
// manifests. Paths and unpack states are set on the items themselves.
struct CompareResult {
  int32_t files_total = 0;          // files missing (to download)
  int64_t files_totalSize = 0;      // their bytes
  std::vector<std::string> atOnce;  // archives to unpack before hand-over, catalogue order
  int64_t atOnceSize = 0;
  std::vector<std::pair<std::string, int32_t>> late;  // (name, order) to unpack late
  int64_t lateSize = 0;
  bool emulatorNotice = false;
  // Stale unpacked copies to delete from the persistent data directory before unpacking.
  std::vector<std::string> toDelete;
};

// Decides, for every item of an active pack (in catalogue order), where it is read from:
// - packaged copy current (listed in the packaged manifest, pack 0, packaged ver >= ver):
//   zip 0 → ePath_Packaged; zip > 0 → ePath_PersistantDataPath, and unless the persistent
//   manifest records a non-zero "zipDone" the old copy is to be deleted and the archive joins
//   the at-once list (zip 1, or any zip on an emulator) or the late list (zipStatus Wait);
// - else a persistent version >= ver → ePath_PersistantDataPath;
// - else missing: ePath_None, counted.
// Items of inactive packs are untouched and not counted. `packaged` may be null (no packaged
// manifest).
CompareResult CompareVersions(std::map<std::string, HotResManager::Item>& items, const PackagedManifest* packaged,
                              const PersistentManifest& persistent, bool isEmulator,
                              const std::function<bool(int)>& isUsePack);

// The late list's names in the order they are appended to the late-unpacking list: highest
// order first (ties keep catalogue order), so taking from the end unpacks the lowest first.
std::vector<std::string> LateUnzipNames(std::vector<std::pair<std::string, int32_t>> late);

// Names of catalogue items still to fetch: path ePath_None and pack active, catalogue order.
std::vector<std::string> ItemsToDownload(const std::map<std::string, HotResManager::Item>& items,
                                         const std::function<bool(int)>& isUsePack);

// Deletes `dir`/`name` when it exists. False, with an error line, for an unsafe name or a file
// that cannot be removed; true when it is gone (or never was).
bool RemovePersistentFile(const std::string& dir, const std::string& name);

}  // namespace lt
