// The boot object's content update chain: LoadVersionRemote → LoadABCodeUnderPackagedData →
// LoadVersionUnderPackagedData (packaged and persistent manifests, the comparison, the network
// and storage checks, unpacking at once, the late list, the download queue) → CheckLoading,
// then late unpacking after the hand-over, UnZipNow for bundles needed before their turn, and
// the persistent manifest's save points.
//
// The pure decisions (parsing, comparing, naming rules) live in version_manifest.cpp and the
// download queue in download_queue.cpp; this file strings them together with the waits, the
// loading screen and the scripts.
//
// Invariants:
//   * The chain never gives up before the hand-over: the remote manifest is retried without
//     limit, a file that cannot be fetched falls back to the old or packaged copy, and every
//     active catalogue item leaves ePath_None (placed, fetched, fallen back, or NotFound for a
//     name that must not be touched) so that CheckLoading is reached with nothing to wait for.
//   * An archive's output is recorded as unpacked (zipDone "1") only after it decoded whole.
//   * The persistent manifest file is written only at the save points (hand-over, the end of a
//     queue run that collected decoded archives, a finished pack, every 201 late archives and
//     the end of late unpacking), always whole (written aside and renamed).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bind/lua.h"
#include "bind/lua_state.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/platform/device.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "engine/web/web_request.h"
#include "host/boot/bootstrap.h"
#include "host/boot/game_global.h"
#include "host/boot/pack_archive.h"
#include "host/boot/step_report.h"
#include "host/boot/zip_wrapper.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/helper.h"
#include "host/script/lua_manager.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/sdk.h"

namespace lt {
namespace fs = std::filesystem;

namespace {

std::string PersistentDir() { return Paths::persistentDir(); }

// A packaged file as a web read sees it.
std::string PackagedUrl(const std::string& name) { return HotResManager::PACKAGED_URL_ROOT() + "/" + name; }

// The stored name of a file's packaged pack archive.
std::string PackagedArchiveName(const std::string& name) {
  return HotResManager::DecodePackagedFileName(name + ".zip");
}

// The bytes of a finished read that reported no error (the bundle-file decoding step hands
// them back unchanged while scrambling is off).
std::optional<std::string> ReadBytes(const WebRequest& request) {
  return Helper::DecodeWebFile(&request, GameGlobal::abFileKey(), false);
}

// A packaged archive read on the frame thread without a web request (UnZipNow blocks the
// frame anyway; the packaged directory is a local path).
std::optional<std::string> ReadPackagedFile(const std::string& name) {
  std::ifstream in(HotResManager::PACKAGED_FILE_ROOT() + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An address as configured, without the cache-busting suffix the host appends.
std::string WithoutCacheBust(const std::string& url) {
  const size_t at = url.rfind("?t=");
  return at == std::string::npos ? url : url.substr(0, at);
}

// Once per process, when every version-server endpoint failed: a plain hint on stderr for the
// person at the terminal (the loading texts and the retries stay as they are).
void PrintVersionServerHint(const std::vector<std::pair<std::string, std::string>>& failures) {
  static bool printed = false;
  if (printed || failures.empty()) return;
  printed = true;
  std::string text =
      "lanthorn: no version server gave a manifest, so the content update cannot start (it keeps retrying). Tried:\n";
  for (const auto& [url, why] : failures)
    text += "  " + WithoutCacheBust(url) + ": " + (why.empty() ? "failed" : why) + "\n";
  text +=
      "Run with --no-update to use the packaged content as it is, or set url_ver, url_ver2 and url_ver3 (--set "
      "KEY=VALUE "
      "or the config file) to the version servers to use.\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void Bootstrap::InstallDownloadHooks() {
  DownloadState::Hooks& h = download.hooks;
  h.Tips = [this](const std::string& t) { Tips(t); };
  h.SetProgress = [this](float v) {
    if (loadingUI && loadingUI->loadingBar) loadingUI->loadingBar->set_value(v);
  };
  h.IsLoadingShown = [this] { return loadingUI && loadingUI->gameObject()->activeInHierarchy(); };
  h.HideDownloadTips = [] { return Helper::GetHideDownloadTips(); };
  h.IsLateZipping = [this] { return isLateZipping; };
  h.OnDownloadFinish = [this](int result, const std::string& type, int pack, const std::string& name) {
    if (!luafunc_downloadFinish.valid()) return;
    try {
      luafunc_downloadFinish.Call(result, type, pack, name);
    } catch (const LuaError& e) {
      Debug::LogError(std::string("Main_OnDownloadFinish: ") + e.what(), e.traceback());
    }
  };
  h.CheckLoading = [this] { CheckLoading(); };
  h.SaveVersion = [this](const std::string& name, HotResManager::Item& it) { SaveVersion(name, it); };
  h.SaveVersionFile = [this] { SaveVersionFile(); };
  h.ReportError = [](const std::string& message) {
    // The engine log reaches the log centre's trace through its subscription.
    Debug::LogError(message);
    if (Helper::logReporter) Helper::logReporter->LogHandler(message, "", LogType::Exception);
  };
  h.StartTask = [this](Task t) { StartTask(std::move(t)); };
  h.CollectMemory = [this] { CollectMemory(); };
  h.GetNetWorkType = []() -> std::optional<std::string> { return SDK::getNetWorkType(); };
  h.GetAvailableInternalMemorySize = [] { return SDK::getAvailableInternalMemorySize(); };
  h.ShowMessageBox = [this](const std::string& msg, int n) { ShowMessageBox(msg, n); };
  h.HideMessageBox = [this] {
    if (loadingUI) loadingUI->HideMsgBox();
  };
  h.FirstButtonPressed = [this] { return loadingUI && loadingUI->GetMsgBoxSel() == 1; };
}

void Bootstrap::ShowMessageBox(const std::string& msg, int nType) {
  // A headless run has nobody to read the box: its text goes to the log once per showing.
  const bool shown = loadingUI && loadingUI->msgBoxObj && loadingUI->msgBoxObj->activeSelf();
  if (!shown) Debug::LogWarning("message box: " + msg);
  if (loadingUI) loadingUI->ShowMsgBox(msg, nType);
}

void Bootstrap::CollectMemory() {
  if (LuaState* L = LuaManager::Instance().LuaState_()) lua_gc(L->L(), LUA_GCCOLLECT, 0);
}

Task Bootstrap::LoadVersionRemote(std::optional<std::string> versionFilePath) {
  std::optional<RemoteManifest> manifest;
  // The endpoints in order of preference; a given path is the only one.
  auto endpoint = [&](int i) -> std::string {
    if (versionFilePath) return i == 0 ? *versionFilePath : std::string();
    return i == 0 ? GameGlobal::url_ver_() : i == 1 ? GameGlobal::url_ver2_() : GameGlobal::url_ver3_();
  };
  int index = 0;
  std::vector<std::pair<std::string, std::string>> failures;  // address, why (this round)
  while (!manifest) {
    const std::string url = index < 3 ? endpoint(index) : std::string();
    if (url.empty()) {
      PrintVersionServerHint(failures);
      failures.clear();
      ShowMessageBox("网络环境不佳，更新资源失败，请检查网络！", 1);
      co_await Seconds{1.0f};
      index = 0;
      continue;
    }
    ++index;
    Debug::Log("获取 " + url);
    Handle<WebRequest> request = WebRequest::Get(url);
    request->SetMaxBodyBytes(static_cast<uint64_t>(DownloadLimits::manifestMaxBytes));
    request->Send();
    co_await Done(request);
    if (request->isHttpError() || request->isNetworkError()) {
      failures.emplace_back(url, request->failureReason());
      Tips("加载服务器版本信息文件失败，网络异常或者文件不存在" + std::to_string(index));
      Debug::LogError("获取 " + url + " 失败 request.Response =" + std::to_string(request->responseCode()));
      continue;
    }
    auto first = ParseRemoteManifest(request->data(), GameGlobal::packName(), url);
    if (!first) {  // a document that does not parse is a failed request
      failures.emplace_back(url, "the answer is not a version manifest");
      continue;
    }
    if (!first->versionurl.empty()) {
      const std::string target = first->versionurl + CacheBustSuffix();
      Debug::Log("获取转换地址 " + target);
      Handle<WebRequest> redirected = WebRequest::Get(target);
      redirected->SetMaxBodyBytes(static_cast<uint64_t>(DownloadLimits::manifestMaxBytes));
      redirected->Send();
      co_await Done(redirected);
      if (redirected->isHttpError() || redirected->isNetworkError()) {
        failures.emplace_back(url, "its redirection " + WithoutCacheBust(target) + ": " + redirected->failureReason());
        Tips("加载转换服务器版本信息文件失败，网络异常或者文件不存在" + std::to_string(index));
        Debug::LogError("获取 " + target + " 失败 request.Response =" + std::to_string(redirected->responseCode()));
        continue;
      }
      manifest = ParseRemoteManifest(redirected->data(), GameGlobal::packName(), target);
      if (!manifest)
        failures.emplace_back(url,
                              "its redirection " + WithoutCacheBust(target) + ": the answer is not a version manifest");
      continue;  // none: the next endpoint, never the first document
    }
    manifest = std::move(first);
  }

  Helper::nGameNeedSpace = manifest->needSpace;
  Helper::nGameNeedRam = manifest->needRam;
  m_curRemoteMainVer = manifest->remoteMainVer;
  m_remotePackUrl = manifest->remotePackUrl;
  const int32_t days = DaysSinceFirstStart(PlayerPrefs::GetString("FirstGameTime", ""), Clock::FileTimeUtcNow());
  ApplyRemoteManifest(*manifest, days);
  // Only the network is a download base: a file:// base in a remote manifest would copy local
  // files into the persistent directory (packaged reads keep their own file:// root).
  RefuseNonHttpBases(HotResManager::urls);
  manifest.reset();
  Tips("加载服务器版本信息文件完毕，开始加载本地版本信息文件");
  co_await LoadABCodeUnderPackagedData("abcode.txt");
}

Task Bootstrap::LoadABCodeUnderPackagedData(std::string name) {
  const std::string path = PackagedUrl(name);
  Handle<WebRequest> request = WebRequest::Get(path);
  request->Send();
  co_await Done(request);
  if (auto bytes = ReadBytes(*request)) {
    HotResManager::abcodes = ParseAbcodes(*bytes);
  } else {
    Debug::LogError("获取 " + path + " 失败 error = " + request->error());
  }
  request = nullptr;
  co_await LoadVersionUnderPackagedData(GameGlobal::versionFileName);
}

Task Bootstrap::LoadVersionUnderPackagedData(std::string name) {
  // 1-2. The packaged manifest.
  const std::string path = PackagedUrl(HotResManager::DecodePackagedFileName(name));
  Handle<WebRequest> request = WebRequest::Get(path);
  request->Send();
  co_await Done(request);
  std::optional<PackagedManifest> packaged;
  if (auto bytes = ReadBytes(*request)) {
    Tips("本地版本信息文件加载成功，开始比较版本信息");
    packaged = ParsePackagedManifest(*bytes, GameGlobal::packName(), path);
  } else {
    Tips("加载本地版本信息文件失败");
    Debug::LogError("获取 " + path + " 失败 error = " + request->error());
  }
  request = nullptr;
  if (packaged && NeedsForcedUpgrade(&*packaged, m_curRemoteMainVer)) {
    co_await ForcedUpgrade();
    co_return;
  }

  // 3. The persistent manifest.
  LoadVersionUnderPersistantDataPath(name);
  co_await Seconds{0.5f};

  // 4. The comparison.
  CompareResult cmp = CompareVersions(HotResManager::items, packaged ? &*packaged : nullptr, *doc_,
                                      GameLuaAPI::IsAndroidEmulator(), HotResManager::IsUsePack);
  for (const std::string& stale : cmp.toDelete) RemovePersistentFile(PersistentDir(), stale);
  download.files_total = cmp.files_total;
  download.files_totalSize = cmp.files_totalSize;

  // 5-6. The network and storage checks.
  if (download.files_totalSize > 0) co_await download.CheckNetStatus(download.files_totalSize);
  if (Helper::nGameNeedSpace <= 0) Helper::nGameNeedSpace = download.files_totalSize + cmp.atOnceSize + cmp.lateSize;
  co_await download.CheckDiskSpace(Helper::nGameNeedSpace);

  // 7-8. Unpacking at once, and the late list.
  if (!cmp.atOnce.empty()) co_await UnpackAtOnce(std::move(cmp.atOnce), cmp.atOnceSize, cmp.emulatorNotice);
  if (!cmp.late.empty())
    for (std::string& n : LateUnzipNames(std::move(cmp.late))) lateUnZipList.push_back(std::move(n));

  // 9-10. The downloads.
  download.files_updated = 0;
  download.files_updatedSize = 0;
  if (download.files_totalSize > 0) download.TipsRatio(DownloadFile, 0, download.files_totalSize);
  co_await Seconds{0.5f};
  for (const std::string& missing : ItemsToDownload(HotResManager::items, HotResManager::IsUsePack)) {
    if (download.AddDownloadQueue(missing)) continue;
    // Not fetchable at all (no base address left, or a name that must not be touched): fall
    // back as a failed download does, so the gate does not wait for it forever. An entry the
    // queue refused (no usable checksum) has been settled by it already.
    HotResManager::Item& it = HotResManager::items[missing];
    if (it.downStatus == eDownStatus_Finish && it.path != ePath_None) continue;
    std::error_code ec;
    if (!IsSafeDownloadName(missing)) {
      it.path = ePath_NotFound;
    } else {
      it.path = fs::exists(fs::path(PersistentDir()) / missing, ec) ? ePath_PersistantDataPath : ePath_Packaged;
      Debug::LogError("no download address for " + missing + "; the old or packaged copy is used");
    }
    it.downStatus = eDownStatus_Finish;
  }
  // 11.
  CheckLoading();
}

Task Bootstrap::ForcedUpgrade() {
  ShowMessageBox("您当前的游戏版本过低，请前往下载最新版本！", 2);
  for (;;) {
    co_await Seconds{1.0f};
    const int sel = loadingUI ? loadingUI->GetMsgBoxSel() : 0;
    if (sel == 1) {
      SDK::OpenUrl(m_remotePackUrl);
      Device::RequestQuit();
      co_return;
    }
    if (sel == 2) {
      Device::RequestQuit();
      co_return;
    }
  }
}

Task Bootstrap::UnpackAtOnce(std::vector<std::string> names, int64_t total, bool emulatorNotice) {
  if (emulatorNotice && loadingUI) {
    if (Transform* tips = loadingUI->transform()->Find("ProgressBar/Tips"))
      if (auto* label = tips->gameObject()->GetComponent<UILabel>())
        label->text = "根据当前设备情况，首次安装游戏需解压全部资源，用时较久，请耐心等待！";
  }
  int64_t done = 0;
  int count = 0;
  for (const std::string& name : names) {
    download.TipsRatio(ZipFile, done, total);
    const std::string path = PackagedUrl(PackagedArchiveName(name));
    Handle<WebRequest> request = WebRequest::Get(path);
    request->Send();
    co_await Done(request);
    auto found = HotResManager::items.find(name);
    std::optional<std::string> bytes = ReadBytes(*request);
    if (bytes && found != HotResManager::items.end()) {
      request = nullptr;
      try {
        ZIPWrapper::DecompressFileLZMABytes(*bytes, PersistentDir() + "/" + name);
        done += found->second.size;
        found->second.zipStatus = eZipStatus_Finish;
        SaveVersion(name, found->second);
        ++stats_.atOnce;
      } catch (const PackArchiveError& e) {
        // Not marked and not recorded: the next start unpacks it again.
        Debug::LogError("LoadVersionUnderPackagedData " + name + " does not unpack: " + e.what());
      }
    } else {
      Debug::LogError("LoadVersionUnderPackagedData readfile.bytes==null name=" + name + "  err=" + request->error());
    }
    if (++count > 30) {
      count = 0;
      CollectMemory();
    }
  }
  download.TipsRatio(ZipFile, done, total);
}

void Bootstrap::LoadVersionUnderPersistantDataPath(const std::string& name) {
  doc_ = PersistentManifest::Load(PersistentDir(), name);
}

void Bootstrap::SaveVersion(const std::string& name, const HotResManager::Item& it) {
  if (!doc_) {
    Debug::LogError("persistentDataPath/version.xml failed to open");
    return;
  }
  doc_->SaveVersion(name, it);
}

void Bootstrap::SaveVersionFile() {
  if (doc_) doc_->Write(PersistentDir(), GameGlobal::versionFileName);
}

void Bootstrap::CheckLoading() {
  // The hand-over is tried once per process: a failed one is not run again by a later call.
  if (loading_over || handOverTried_) return;
  for (const auto& [name, it] : HotResManager::items) {
    if (!HotResManager::IsUsePack(it.pack)) continue;
    if (it.path == ePath_None || it.zipStatus == eZipStatus_Zipping) return;
  }
  SaveVersionFile();
  Tips("正在加载场景");
  HotResManager::Cache();
  LuaManager::Instance().Create();
  ReportStep(*this, 2, "create lua state ok");
  CollectMemory();
  stats_.seconds = Clock::MonotonicSeconds() - startedAt_;
  stats_.files = download.files_updated;
  stats_.bytes = download.bytesReceived;
  HandOver();
}

Task Bootstrap::LateUnZipFiles() {
  ZIPWrapper::SetSleepInterval(20);
  isLateZipping = true;
  int count = 0;
  while (!lateUnZipList.empty()) {
    while (ZIPWrapper::HasQueuedDecode()) co_await Seconds{0.05f};
    if (lateUnZipList.empty()) break;  // UnZipNow may have taken the last one meanwhile
    const std::string name = lateUnZipList.back();
    lateUnZipList.pop_back();
    auto found = HotResManager::items.find(name);
    if (found == HotResManager::items.end()) {
      Debug::LogError("LateUnZipFiles not items_.ContainsKey(name)");
      continue;
    }
    nCurUnZipFileOrder = found->second.zipType;
    const std::string path = PackagedUrl(PackagedArchiveName(name));
    Handle<WebRequest> request = WebRequest::Get(path);
    request->Send();
    co_await Done(request);
    std::optional<std::string> bytes = ReadBytes(*request);
    if (!bytes) {
      Debug::LogError("LateUnZipFiles readfile.bytes==null name=" + name + "  err=" + request->error());
      continue;
    }
    request = nullptr;
    // Looked up again after every wait: the catalogue is not resized after the update, but a
    // reference must not be trusted across a suspension in principle.
    HotResManager::items[name].zipStatus = eZipStatus_Zipping;
    bool ok = false;
    co_await ZIPWrapper::AsyncDecode(name, std::move(*bytes), PersistentDir() + "/" + name, &ok);
    HotResManager::Item& it = HotResManager::items[name];
    if (!ok) {
      // Left for the next start; a reader opening it now falls back to the packaged location.
      it.zipStatus = eZipStatus_Wait;
      Debug::LogError("LateUnZipFiles " + name + " did not unpack");
      continue;
    }
    it.zipStatus = eZipStatus_Finish;
    SaveVersion(name, it);
    ++stats_.late;
    if (++count >= 201) {
      SaveVersionFile();
      count = 0;
    }
  }
  SaveVersionFile();
  ZIPWrapper::SetSleepInterval(500);
  nCurUnZipFileOrder = 0;
  isLateZipping = false;
}

int64_t Bootstrap::GetUnZipFileOrderSize(int32_t nTargetOrder) const {
  return lt::GetUnZipFileOrderSize(lateUnZipList, nTargetOrder);
}

void Bootstrap::SkipLateUnzipFile(const std::string& name) { lt::SkipLateUnzipFile(lateUnZipList, name); }

bool Bootstrap::UpdateSettled() const {
  return loading_over && !isLateZipping && lateUnZipList.empty() && !download.downloadFileQueueBegin;
}

// GetBundle's wait for an unpacked file: installed into the resource manager by the boot host.
void UnZipNowWithBoot(HotResManager::Item& item, const std::string& path, const std::string& abname) {
  if (item.zipStatus == eZipStatus_Wait) {
    if (Bootstrap* boot = Bootstrap::Instance()) boot->SkipLateUnzipFile(abname);
    auto bytes = ReadPackagedFile(PackagedArchiveName(abname));
    if (!bytes) {
      Debug::LogError("UnZipNow readfile.bytes==null name=" + abname);
      return;
    }
    try {
      ZIPWrapper::DecompressFileLZMABytes(*bytes, path + "/" + abname);
      item.zipStatus = eZipStatus_Finish;
    } catch (const PackArchiveError& e) {
      Debug::LogError("UnZipNow " + abname + " does not unpack: " + e.what());
    }
  } else if (item.zipStatus == eZipStatus_Zipping) {
    ZIPWrapper::WaitDecodeDone(path + "/" + abname);
  }
}

}  // namespace lt
