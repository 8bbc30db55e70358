// The file download queue of the content update: what the boot object keeps for downloads
// (DownloadState), the queue task that works the queue off one file at a time or up to 20 at
// once, the per-file download task with its MD5 check and base-address fallback, the progress
// texts of the loading screen, and the mobile-data prompt and free-storage check.
//
// Everything the boot object and its loading screen own (labels, the progress bar, the
// scripts' "Main_OnDownloadFinish", CheckLoading, the persistent manifest, the log centre,
// message boxes, the platform queries) is reached through the hooks of DownloadState, so that
// the queue can be driven on its own.
//
// Invariants:
//   * A catalogue item goes eDownStatus_None -> Downloading (queued) -> Finish (stored or fallen
//     back) and is never queued again once Finish. urlIndex only grows, so each base address
//     is tried at most once per file and process.
//   * A file name that would leave the persistent data directory (empty, "..", absolute, a NUL,
//     a backslash) is refused with an error line and never written, read or deleted.
//   * An entry without a usable checksum (the one its download is checked against: `md5`, or
//     `md5zip` for a pack archive; 32 hexadecimal digits) is refused with an error line naming
//     it: never fetched, never recorded, it falls back to its old or packaged copy at once.
//   * A download body is never held beyond the entry's declared size (DownloadBodyLimit); a
//     longer one ends the transfer early as a failed request (the next base is tried).
//   * Every item the queue takes on ends placed: stored, or fallen back to its old or packaged
//     copy (a failed download, a pack archive that does not decode, a task that threw), so the
//     gate to the hand-over never waits on an item nothing will finish.
//   * The progress shown never passes 100 %: its total is never below the bytes accepted plus
//     the bytes still queued or running, and a run's download progress ends with a 100 % line.
//   * A downloaded file is written to a temporary name beside its final one and renamed into
//     place only after its MD5 matched and the whole body was written; a half-written file is
//     never recorded as done and no file is left under the final name by a failed download.
//   * At most one queue task runs (downloadFileQueueBegin).
//   * The tasks refer to their DownloadState: it must outlive every task it handed to
//     hooks.StartTask (the boot object owns both the state and the component running them).
//
// Frame thread only; parallel downloads are parallel web requests advanced by one task.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task/task.h"
#include "host/resources/hot_res_manager.h"

namespace lt {

struct SDownloadFileInfo {
  std::string name;  // catalogue name
  std::string url;   // full address without the cache-busting suffix
};

struct SZipQueueInfo {
  std::string path;  // full output path
  std::string name;  // catalogue name
  std::string url;   // the address it was fetched from (for the failure text)
};

struct SDownloadPackInfo {
  int32_t nUpdateFile = 0;  // files of the pack finished in this process (stored or failed)
  int32_t nTotalFile = 0;   // files queued when the pack was started
};

enum RatioType : int32_t { DownloadFile = 0, ZipFile = 1 };

// Most requests running at once in parallel mode.
inline constexpr int kMaxParallelDownloads = 20;

// Body limits of the content update's requests (settings, docs/config.md).
struct DownloadLimits {
  // A remote manifest (and its redirection target): `manifest_max_bytes`.
  static inline int64_t manifestMaxBytes = int64_t(32) << 20;
  // A download whose entry declares no size (0 or absent): `download_max_bytes`.
  static inline int64_t unsizedMaxBytes = int64_t(1) << 30;
};

// The largest body accepted for a download of `it`: its declared size (for a pack archive the
// declared unpacked size plus the most an LZMA stream can grow incompressible data), or
// DownloadLimits::unsizedMaxBytes when it declares none.
int64_t DownloadBodyLimit(const HotResManager::Item& it);
// 32 hexadecimal digits.
bool IsUsableMd5(std::string_view md5);
// An address a remote manifest may name as a download base: http:// or https://.
bool IsRemoteDownloadBase(std::string_view base);
// Drops every base that is not http or https, with an error line naming it.
void RefuseNonHttpBases(std::vector<std::string>& bases);

struct DownloadState {
  // Progress counters.
  int32_t files_total = 0;
  int64_t files_totalSize = 0;
  int32_t files_updated = 0;
  int64_t files_updatedSize = 0;

  std::deque<SDownloadFileInfo> downloadQueue;
  bool downloadFileQueueBegin = false;
  std::vector<SZipQueueInfo> downloadZipQueuePath;
  int64_t fakeTipRatio = 0;  // milliseconds of the cycling progress shown while waiting
  int32_t fastDownload = 0;
  std::map<int32_t, SDownloadPackInfo> m_downloadPackInfo;
  bool loading_over = false;  // the boot object has handed over to the scripts

  // Ended download tasks counted towards the next memory reclaim in parallel mode.
  int32_t nEndedTasks = 0;
  // Body bytes received by download requests (every attempt, accepted or not).
  int64_t bytesReceived = 0;

  struct Hooks {
    // The loading screen's label and progress bar.
    std::function<void(const std::string&)> Tips;
    std::function<void(float)> SetProgress;
    // Whether the loading screen is shown (hidden after hand-over once the scene runs).
    std::function<bool()> IsLoadingShown;
    // Helper.GetHideDownloadTips(): scripts hid the download texts.
    std::function<bool()> HideDownloadTips;
    // Late unpacking runs (the boot object's isLateZipping).
    std::function<bool()> IsLateZipping;
    // The scripts' "Main_OnDownloadFinish"; empty when the scripts have none.
    std::function<void(int, const std::string&, int, const std::string&)> OnDownloadFinish;
    std::function<void()> CheckLoading;
    // Records one file in the persistent manifest, and writes the manifest out.
    std::function<void(const std::string&, HotResManager::Item&)> SaveVersion;
    std::function<void()> SaveVersionFile;
    // A failed download: the log centre's error line and the exception reporter.
    std::function<void(const std::string&)> ReportError;
    // Starts a frame task on the boot object.
    std::function<void(Task)> StartTask;
    // Reclaims memory after a batch of files.
    std::function<void()> CollectMemory;
    // Platform: network type (none when unknown), free internal storage in bytes.
    std::function<std::optional<std::string>()> GetNetWorkType;
    std::function<int64_t()> GetAvailableInternalMemorySize;
    // Message box: show with one or two buttons (a no-op while shown), hide, and whether the
    // first button was pressed since it was shown.
    std::function<void(const std::string&, int)> ShowMessageBox;
    std::function<void()> HideMessageBox;
    std::function<bool()> FirstButtonPressed;
  } hooks;

  // Queues one file; see the file comment. False for a name outside the catalogue, an item
  // already placed or queued, a refused name, or no base address left.
  bool AddDownloadQueue(const std::string& name);
  int GetDownloadQueueStatus() const { return downloadFileQueueBegin ? 1 : 0; }

  // The queue task and the per-file download task.
  Task DownloadFileQueue();
  Task LoadBundleFromWeb(std::string name, std::string url);

  void TipsRatio(RatioType nType, int64_t nCurValue, int64_t nMaxValue);
  void ResetTipDownload(int64_t nTotalSize);

  Task CheckNetStatus(int64_t nDownSize);
  Task CheckDiskSpace(int64_t nNeedSpace);

  // Packs (download_packs.cpp).
  void StartDownloadPack(int nIndex, int nIsStandAlone);
  void CheckDownload(int nPack, bool isAdd);
  int GetDownloadPackStatus(int nPack) const;
  int32_t GetDownloadingPackSize(int nPack) const;
  int32_t GetDownloadingPackLeftSize(int nPack) const;
  int32_t GetDownloadingPackTotal(int nPack) const;
  int32_t GetDownloadingPackLeft(int nPack) const;
  void SetFastDownloadStatus(int nStatus) { fastDownload = nStatus; }
  int GetFastDownloadStatus() const { return fastDownload; }

 private:
  bool LoadingShown() const { return hooks.IsLoadingShown && hooks.IsLoadingShown(); }
  void Tip(const std::string& text);
  void ShowCyclingProgress();
  void AfterFile(HotResManager::Item& it, int result);
  void Fail(HotResManager::Item& it, const std::string& url, const std::string& message);
  // A failure without the per-file notification (the caller already gave it): the text, the
  // error report and the fallback to the old or packaged copy.
  void FallBack(HotResManager::Item& it, const std::string& url, const std::string& message);
  // A download task that ended without settling its item (it threw): fail the item.
  void SettleAbandoned(const std::string& name);
  // The total the download progress is shown against; see the invariants.
  int64_t ShownTotal() const;
  // Bytes of files queued or running and not yet accepted or failed.
  int64_t inFlightBytes_ = 0;
  // A download progress line was shown in this run (it then ends with a 100 % line).
  bool shownDownload_ = false;
  Task NotifyEmptyPack(int nIndex);
};

// "0.00K" up to 1 MiB inclusive, "0.00M" above (single-precision division).
std::string GetFileSizeFormat(int64_t nSize);
// MD5 of the bytes as 32 lower-case hexadecimal digits; for none, the error line
// "GetStreamMd5 stream == null" and the empty string.
std::string GetStreamMd5(const std::optional<std::string_view>& stream);
// Whether `name` stays inside the persistent data directory when joined to it.
bool IsSafeDownloadName(std::string_view name);
// The temporary name a download of `finalPath` is written to before it is renamed into place.
std::string DownloadTempPath(const std::string& finalPath);

}  // namespace lt
