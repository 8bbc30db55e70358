// The download queue, the per-file download task and the progress texts; see download_queue.h.
#include "host/boot/download_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/md5.h"
#include "engine/core/number_format.h"
#include "engine/core/percent_encoding.h"
#include "engine/core/time.h"
#include "engine/io/paths.h"
#include "engine/web/web_request.h"
#include "host/boot/game_global.h"
#include "host/boot/zip_wrapper.h"

namespace lt {
namespace fs = std::filesystem;

namespace {

// The platform's number patterns ("{0:P1}", "0.00"): one formatter for the whole host.
std::string Percent(double ratio, int decimals) { return FormatPercent(ratio, decimals) + "%"; }

std::string Format2(std::string pattern, const std::string& a, const std::string& b, const std::string& c = {}) {
  auto put = [&](const std::string& key, const std::string& v) {
    const size_t at = pattern.find(key);
    if (at != std::string::npos) pattern.replace(at, key.size(), v);
  };
  put("{0}", a);
  put("{1}", b);
  put("{2}", c);
  return pattern;
}

std::string PersistentPath(const std::string& name) { return Paths::persistentDir() + "/" + name; }

bool IsWifi(const std::optional<std::string>& type) {
  if (!type || type->size() != 4) return false;
  std::string t = *type;
  for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return t == "wifi";
}

// Writes `bytes` to a temporary name beside `finalPath` and renames it into place. On any
// failure the temporary file is removed, nothing is left under the final name that was not
// there before, and the reason is returned.
std::optional<std::string> WriteWhole(const std::string& finalPath, const std::string& bytes) {
  const std::string tmp = DownloadTempPath(finalPath);
  std::error_code ec;
  fs::create_directories(fs::path(finalPath).parent_path(), ec);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return "cannot write " + tmp;
    }
  }
  fs::rename(tmp, finalPath, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return "cannot rename " + tmp + ": " + ec.message();
  }
  return std::nullopt;
}

// An LZMA stream of incompressible data is at most about 1.5 % longer than the data; an
// eighth plus a kilobyte leaves room for any coder settings and the 13-byte header.
int64_t ArchiveGrowth(int64_t size) { return size / 8 + 1024; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Takes a file's bytes off the in-flight count once, when its attempt ends however it ends.
struct InFlightGuard {
  int64_t* counter;
  int64_t bytes;
  void Release() {
    *counter -= bytes;
    bytes = 0;
  }
  ~InFlightGuard() { Release(); }
};

}  // namespace

int64_t DownloadBodyLimit(const HotResManager::Item& it) {
  if (it.size <= 0) return DownloadLimits::unsizedMaxBytes;
  const int64_t size = it.size;
  return it.zipType != 0 ? size + ArchiveGrowth(size) : size;
}

bool IsUsableMd5(std::string_view md5) {
  return md5.size() == 32 &&
         std::all_of(md5.begin(), md5.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool IsRemoteDownloadBase(std::string_view base) {
  return StartsWithNoCase(base, "http://") || StartsWithNoCase(base, "https://");
}

void RefuseNonHttpBases(std::vector<std::string>& bases) {
  std::vector<std::string> kept;
  for (std::string& b : bases) {
    if (IsRemoteDownloadBase(b))
      kept.push_back(std::move(b));
    else
      Debug::LogError("download base refused (a remote manifest may name only http and https bases): " + b);
  }
  bases = std::move(kept);
}

bool IsSafeDownloadName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == ".." || part == "." || part.empty()) return false;
    start = end + 1;
  }
  return true;
}

std::string DownloadTempPath(const std::string& finalPath) { return finalPath + ".download"; }

std::string GetFileSizeFormat(int64_t nSize) {
  if (nSize <= 1048576) return FormatFixed(static_cast<float>(nSize) / 1024.0f, 2) + "K";
  return FormatFixed(static_cast<float>(nSize) / 1048576.0f, 2) + "M";
}

std::string GetStreamMd5(const std::optional<std::string_view>& stream) {
  if (!stream) {
    Debug::LogError("GetStreamMd5 stream == null");
    return "";
  }
  try {
    return Md5Hex(*stream);
  } catch (const std::exception&) {
    Debug::LogError("GetStreamMd5 digest failed");
    return "";
  }
}

void DownloadState::Tip(const std::string& text) {
  if (hooks.Tips) hooks.Tips(text);
}

void DownloadState::TipsRatio(RatioType nType, int64_t nCurValue, int64_t nMaxValue) {
  // A value past its maximum (a total that was set too small) shows as complete, never above.
  if (nMaxValue > 0 && nCurValue > nMaxValue) nCurValue = nMaxValue;
  if (nCurValue < 0) nCurValue = 0;
  const double ratio = nMaxValue > 0 ? static_cast<double>(nCurValue) / static_cast<double>(nMaxValue) : 1.0;
  if (hooks.SetProgress) hooks.SetProgress(static_cast<float>(ratio));
  if (nType == ZipFile) {
    Tip("正在解压资源，不消耗流量[00FF00](" + Percent(ratio, 2) + ")");
  } else if (nType == DownloadFile) {
    if (hooks.HideDownloadTips && hooks.HideDownloadTips()) return;
    const double rate = HotResManager::nDownloadShowRate;
    Tip("正在更新资源：" + Percent(ratio, 1) + "  (" +
        GetFileSizeFormat(static_cast<int64_t>(static_cast<double>(nCurValue) * rate)) + "/" +
        GetFileSizeFormat(static_cast<int64_t>(static_cast<double>(nMaxValue) * rate)) + ")");
  }
}

void DownloadState::ResetTipDownload(int64_t nTotalSize) {
  files_updatedSize = 0;
  files_totalSize = nTotalSize;
  TipsRatio(DownloadFile, 0, nTotalSize);
}

int64_t DownloadState::ShownTotal() const { return std::max(files_totalSize, files_updatedSize + inFlightBytes_); }

void DownloadState::ShowCyclingProgress() {
  TipsRatio(ZipFile, fakeTipRatio, 15000);
  fakeTipRatio += static_cast<int64_t>(Time::deltaTime() * 1000.0f);
  if (fakeTipRatio > 15000) fakeTipRatio = 0;
}

bool DownloadState::AddDownloadQueue(const std::string& name) {
  auto found = HotResManager::items.find(name);
  if (found == HotResManager::items.end()) return false;
  HotResManager::Item& it = found->second;
  if (it.path != ePath_None || it.downStatus != eDownStatus_None) return false;
  if (!IsSafeDownloadName(name)) {
    Debug::LogError("AddDownloadQueue refused a file name outside the persistent data directory: " + name);
    return false;
  }
  if (!IsUsableMd5(it.zipType < 1 ? it.md5 : it.md5zip)) {
    // Nothing could tell right bytes from wrong ones: never fetched, never recorded.
    Debug::LogError("AddDownloadQueue refused " + name + ": no usable " + (it.zipType < 1 ? "md5" : "md5zip") +
                    " in the remote manifest (32 hexadecimal digits); the old or packaged copy is used");
    std::error_code ec;
    it.path = fs::exists(PersistentPath(name), ec) ? ePath_PersistantDataPath : ePath_Packaged;
    it.downStatus = eDownStatus_Finish;
    return false;
  }
  it.downStatus = eDownStatus_Downloading;
  if (it.urlIndex < 0 || static_cast<size_t>(it.urlIndex) >= HotResManager::urls.size()) return false;
  // Each segment of the name escaped: ' ', '#', '%' and '?' are part of a file name here.
  std::string url = HotResManager::urls[static_cast<size_t>(it.urlIndex)] + PercentEncodePath(name);
  if (it.zipType != 0) url += ".zip";
  ++it.urlIndex;
  inFlightBytes_ += std::max<int64_t>(0, it.size);
  downloadQueue.push_back({name, std::move(url)});
  if (!downloadFileQueueBegin && hooks.StartTask) hooks.StartTask(DownloadFileQueue());
  return true;
}

Task DownloadState::DownloadFileQueue() {
  if (downloadFileQueueBegin) co_return;
  downloadFileQueueBegin = true;
  co_await NextFrame{};

  fakeTipRatio = 0;
  if (hooks.IsLateZipping && hooks.IsLateZipping()) {
    Tip("正在加载资源");
    while (hooks.IsLateZipping()) {
      co_await Seconds{0.2f};
      ShowCyclingProgress();
    }
  }

  shownDownload_ = false;
  if (loading_over && fastDownload == 0) {
    int count = 0;
    while (!downloadQueue.empty()) {
      SDownloadFileInfo f = std::move(downloadQueue.front());
      downloadQueue.pop_front();
      bool threw = false;
      try {
        co_await LoadBundleFromWeb(f.name, f.url + CacheBustSuffix());
      } catch (const std::exception& e) {
        Debug::LogException(std::string("DownloadFileQueue download task failed: ") + e.what());
        threw = true;
      }
      if (threw) SettleAbandoned(f.name);
      if (++count % 31 == 0 && hooks.CollectMemory) hooks.CollectMemory();
    }
    if (shownDownload_) TipsRatio(DownloadFile, ShownTotal(), ShownTotal());
  } else {
    std::vector<Task> running;
    std::vector<std::string> runningNames;  // the item of each running task
    while (!downloadQueue.empty() || !running.empty()) {
      while (running.size() < static_cast<size_t>(kMaxParallelDownloads) && !downloadQueue.empty()) {
        SDownloadFileInfo f = std::move(downloadQueue.front());
        downloadQueue.pop_front();
        running.push_back(LoadBundleFromWeb(f.name, f.url + CacheBustSuffix()));
        runningNames.push_back(f.name);
      }
      bool ended = false;
      for (size_t i = running.size(); i-- > 0;) {
        bool alive = false;
        try {
          alive = running[i].Step();
        } catch (const std::exception& e) {
          Debug::LogException(std::string("DownloadFileQueue download task failed: ") + e.what());
          SettleAbandoned(runningNames[i]);
        }
        if (!alive) {
          running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
          runningNames.erase(runningNames.begin() + static_cast<std::ptrdiff_t>(i));
          ended = true;
          if (++nEndedTasks > 30) {
            if (hooks.CollectMemory) hooks.CollectMemory();
            nEndedTasks = 0;
          }
        }
      }
      if (!ended) co_await NextFrame{};
    }
    if (shownDownload_) TipsRatio(DownloadFile, ShownTotal(), ShownTotal());
    if (hooks.CheckLoading) hooks.CheckLoading();
  }

  if (LoadingShown() || !downloadZipQueuePath.empty()) {
    Tip("正在解压资源，不消耗流量");
    fakeTipRatio = 0;
    // The decoder's own "has work" flag may read false while it takes the last job, so the
    // wait also holds until every handed-over archive is in the done or the failed set.
    auto pending = [this] {
      if (ZIPWrapper::HasQueuedDecode()) return true;
      for (const SZipQueueInfo& z : downloadZipQueuePath)
        if (!ZIPWrapper::TestDecodeDone(z.path) && !ZIPWrapper::TestDecodeFailed(z.path)) return true;
      return false;
    };
    while (pending()) {
      co_await Seconds{0.2f};
      ShowCyclingProgress();
    }
    TipsRatio(ZipFile, 15000, 15000);
    bool recorded = false;
    for (const SZipQueueInfo& z : downloadZipQueuePath) {
      auto found = HotResManager::items.find(z.name);
      if (ZIPWrapper::RemoveDecodeDone(z.path)) {
        if (found != HotResManager::items.end()) {
          found->second.zipStatus = eZipStatus_Finish;
          if (hooks.SaveVersion) hooks.SaveVersion(z.name, found->second);
          recorded = true;
        }
      } else {
        ZIPWrapper::RemoveDecodeFailed(z.path);
        Debug::LogWarning("DownloadFileQueue 文件没解压完？ " + z.path);
        // The archive passed its checksum but did not decode: a failed download. The previous
        // output is still in place (the decoder replaces it only with a whole new one), so the
        // old copy, or else the packaged one, is what can be read; the manifest keeps recording
        // what it recorded. The download task counted it for its pack already; after the
        // hand-over the scripts heard nothing of it yet (no per-file result while the loading
        // screen shows), so they hear the failure now, whatever the screen shows.
        if (found != HotResManager::items.end()) {
          found->second.zipStatus = eZipStatus_None;
          FallBack(found->second, z.url, "解压 " + z.name + " 失败");
          if (loading_over && hooks.OnDownloadFinish)
            hooks.OnDownloadFinish(0, found->second.type, found->second.pack, found->second.name);
        }
      }
    }
    if (recorded && hooks.SaveVersionFile) hooks.SaveVersionFile();
    downloadZipQueuePath.clear();
    if (hooks.CheckLoading) hooks.CheckLoading();
    Tip("正在加载场景");
  }

  downloadFileQueueBegin = false;
  if (hooks.OnDownloadFinish) hooks.OnDownloadFinish(1, "", 0, "");
}

void DownloadState::AfterFile(HotResManager::Item& it, int result) {
  if (loading_over) {
    if (!LoadingShown() && hooks.OnDownloadFinish) hooks.OnDownloadFinish(result, it.type, it.pack, it.name);
    CheckDownload(it.pack, true);
  } else if (hooks.CheckLoading) {
    hooks.CheckLoading();
  }
}

void DownloadState::FallBack(HotResManager::Item& it, const std::string& url, const std::string& message) {
  Tip("加载文件失败：" + url);
  if (hooks.ReportError)
    hooks.ReportError(message);
  else
    Debug::LogError(message);
  std::error_code ec;
  it.path = fs::exists(PersistentPath(it.name), ec) ? ePath_PersistantDataPath : ePath_Packaged;
  it.downStatus = eDownStatus_Finish;
}

void DownloadState::Fail(HotResManager::Item& it, const std::string& url, const std::string& message) {
  FallBack(it, url, message);
  AfterFile(it, 0);
}

void DownloadState::SettleAbandoned(const std::string& name) {
  auto found = HotResManager::items.find(name);
  if (found == HotResManager::items.end()) return;
  HotResManager::Item& it = found->second;
  // Settled already (stored, failed, or handed to the decoder), or queued again for its next
  // base: nothing is left hanging.
  if (it.downStatus != eDownStatus_Downloading || it.zipStatus == eZipStatus_Zipping) return;
  for (const SDownloadFileInfo& q : downloadQueue)
    if (q.name == name) return;
  Fail(it, name, "获取 " + name + " 失败 download task ended early");
}

Task DownloadState::LoadBundleFromWeb(std::string name, std::string url) {
  auto found = HotResManager::items.find(name);
  if (found == HotResManager::items.end()) {
    Debug::LogError("LoadBundleFromWeb not in the catalogue: " + name);
    co_return;
  }
  HotResManager::Item& it = found->second;
  InFlightGuard inFlight{&inFlightBytes_, std::max<int64_t>(0, it.size)};
  if (!IsSafeDownloadName(name)) {
    // AddDownloadQueue never queues such a name; should one get here, it is settled all the same.
    Debug::LogError("LoadBundleFromWeb refused a file name outside the persistent data directory: " + name);
    it.path = ePath_NotFound;
    it.downStatus = eDownStatus_Finish;
    AfterFile(it, 0);
    co_return;
  }
  Handle<WebRequest> request = WebRequest::Get(url);
  request->SetMaxBodyBytes(static_cast<uint64_t>(DownloadBodyLimit(it)));
  request->Send();
  shownDownload_ = true;
  while (!request->isDone()) {
    if (LoadingShown())
      TipsRatio(DownloadFile,
                files_updatedSize + static_cast<int64_t>(static_cast<double>(it.size) * request->downloadProgress()),
                ShownTotal());
    co_await Seconds{0.1f};
  }
  bytesReceived += static_cast<int64_t>(request->downloadedBytes());
  TipsRatio(DownloadFile, files_updatedSize + it.size, ShownTotal());

  const bool addressLeft = static_cast<size_t>(it.urlIndex) < HotResManager::urls.size();
  if (request->isHttpError() || request->isNetworkError()) {
    // The next base; should it not take the file after all, this attempt's failure stands.
    if (addressLeft) {
      it.downStatus = eDownStatus_None;
      if (AddDownloadQueue(name)) co_return;
    }
    Fail(it, url, Format2("获取 {0} 失败 request.Response = null {1}", name, std::to_string(request->responseCode())));
    co_return;
  }

  const std::string& expected = it.zipType < 1 ? it.md5 : it.md5zip;
  if (!expected.empty()) {
    const std::string md5 = GetStreamMd5(std::string_view(request->data()));
    if (md5 != expected) {
      if (addressLeft) {
        it.downStatus = eDownStatus_None;
        if (AddDownloadQueue(name)) co_return;
      }
      Fail(it, url, Format2("获取 {0} 失败 md5 = {1} oldmd5 = {2} ", name, md5, it.md5));
      co_return;
    }
  }

  ++files_updated;
  files_updatedSize += it.size;
  inFlight.Release();
  TipsRatio(DownloadFile, files_updatedSize, ShownTotal());
  // The previous copy stays until the new one is complete: the write and the decoder both
  // replace it by a rename, so a failure leaves the old copy for the fallback to use.
  const std::string finalPath = PersistentPath(name);
  if (it.zipType == 0) {
    if (auto err = WriteWhole(finalPath, request->data())) {
      Fail(it, url, "保存 " + name + " 失败 " + *err);
      co_return;
    }
  } else if (!LoadingShown()) {
    bool ok = false;
    std::string bytes = request->data();
    request = nullptr;  // the archive is held once, by the decode job
    co_await ZIPWrapper::AsyncDecode(name, std::move(bytes), finalPath, &ok);
    if (!ok) {
      Fail(it, url, "解压 " + name + " 失败");
      co_return;
    }
    it.zipStatus = eZipStatus_Finish;
  } else {
    if (!ZIPWrapper::AsyncDecodeNoCoroutine(name, request->data(), finalPath)) {
      // Already decoded once in this process: nothing would unpack this copy.
      Fail(it, url, "解压 " + name + " 失败");
      co_return;
    }
    downloadZipQueuePath.push_back({finalPath, name, url});
    it.zipStatus = eZipStatus_Zipping;
  }

  if (it.zipStatus != eZipStatus_Zipping && hooks.SaveVersion) hooks.SaveVersion(name, it);
  it.path = ePath_PersistantDataPath;
  it.downStatus = eDownStatus_Finish;
  AfterFile(it, 1);
}

Task DownloadState::CheckNetStatus(int64_t nDownSize) {
  if (nDownSize <= 0) co_return;
  if (IsWifi(hooks.GetNetWorkType ? hooks.GetNetWorkType() : std::nullopt)) co_return;
  const std::string message =
      "当前未使用Wifi，需更新资源才能进游戏，是否使用手机流量下载资源？[00FF00](约" +
      GetFileSizeFormat(static_cast<int64_t>(static_cast<double>(nDownSize) * HotResManager::nDownloadShowRate)) + ")";
  for (;;) {
    if (hooks.ShowMessageBox) hooks.ShowMessageBox(message, 2);
    co_await Seconds{3.0f};
    const bool go = (hooks.FirstButtonPressed && hooks.FirstButtonPressed()) ||
                    IsWifi(hooks.GetNetWorkType ? hooks.GetNetWorkType() : std::nullopt);
    if (go) {
      if (hooks.HideMessageBox) hooks.HideMessageBox();
      co_return;
    }
  }
}

Task DownloadState::CheckDiskSpace(int64_t nNeedSpace) {
  if (nNeedSpace <= 0) co_return;
  auto enough = [&] {
    return hooks.GetAvailableInternalMemorySize && hooks.GetAvailableInternalMemorySize() >= nNeedSpace;
  };
  if (enough()) co_return;
  const std::string message = "[E71F19]剩余存储空间不足" + GetFileSizeFormat(nNeedSpace) +
                              "！[-]\n请清理存储空间后，再进入游戏。\n[8CFF68]提示：删除垃圾文件等可清理存储空间。[-]";
  for (;;) {
    if (hooks.ShowMessageBox) hooks.ShowMessageBox(message, 1);
    co_await Seconds{3.0f};
    if (enough()) {
      if (hooks.HideMessageBox) hooks.HideMessageBox();
      co_return;
    }
  }
}

}  // namespace lt
