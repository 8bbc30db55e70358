// Bootstrap: the boot object, a behaviour on the start scene's logic object and the spine of
// the client. Its creation step prepares logging, then (on the packaged-content path) creates
// the script runtime and hands over to the scripts with Go(); from then on it calls
// "Main_Update" once per frame. It lives for the whole process.
//
// With the update switch on, the creation step starts the content update chain instead
// (update_chain.cpp): remote manifest, unpack-name table, packaged and persistent manifests, the
// comparison, the network and storage checks, unpacking at once, the download queue, and
// CheckLoading, the one gate to the hand-over. After the hand-over the boot object keeps
// serving late unpacking, on-demand packs and step reports. See docs/boot.md.
//
// Invariants: everything runs on the frame thread; the chain's tasks are hosted by this
// component, so they end with it. `loading_over` never goes back to false, and only the first
// CheckLoading that finds nothing active missing or unpacking hands over.
//
// The hand-over runs once per process, whichever path reaches it. It fails when "Main" raises
// an error, or when "SceneManager" does while it is attached (its file does not load, does not
// run, returns no table, or its Awake raises): the error is logged as "hand-over failed: ...",
// the scripts never take over, and the application is asked to quit with status 1. Once the
// hand-over is done, "SceneManager" is a behaviour like any other: an error in its later
// handlers (Start, Update, ...) is logged and ends that handler's step only.
//
// Script errors raised by "Main_Update" end that frame's step: they are logged as errors and
// the next frame calls it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bind/ref.h"
#include "engine/scene/component.h"
#include "engine/task/task.h"
#include "host/boot/download_queue.h"
#include "host/boot/screen_fitting.h"
#include "host/boot/version_manifest.h"

namespace lt {

class ScreenFitting;

class Bootstrap : public Behaviour {
  LT_OBJECT(Bootstrap)
 public:
  Bootstrap();

  // The download machinery: progress counters (files_total, files_totalSize, files_updated,
  // files_updatedSize), the queue, the pack progress, fakeTipRatio, fastDownload and
  // downloadFileQueueBegin. Its hooks reach this object's loading screen and scripts.
  DownloadState download;
  // The loading screen of the start scene (status label, progress bar, message box).
  Handle<ScreenFitting> loadingUI;
  LuaRef luafunc_update;
  LuaRef luafunc_downloadFinish;
  // Set at hand-over; the download machinery's own flag under the name scripts and the host
  // know, so the two can never disagree.
  bool& loading_over = download.loading_over;
  // The persistent manifest held in memory: its versions, "zipDone" values and element map
  // (versions(), zipDone()). The packaged manifest is read by the comparison alone.
  std::optional<PersistentManifest> doc_;
  // Packaged archives still to unpack after the hand-over; the next one is the last element.
  std::vector<std::string> lateUnZipList;
  bool isLateZipping = false;
  int32_t m_curRemoteMainVer = 0;
  std::string m_remotePackUrl;
  int32_t nCurUnZipFileOrder = 0;
  int32_t m_nLastWidth;
  int32_t m_nLastHeight;

  // Opens the HTML file trace after the log centre is created (`lanthorn --log-html`).
  bool openFileTrace = false;

  // Sets the loading screen's status text (kept here too, for a run without a loading screen).
  void Tips(const std::string& txt);
  const std::string& tips() const { return tips_; }
  // The hand-over: runs "Main", attaches the scene-manager behaviour and the per-frame driver,
  // looks up "Main_Update" and "Main_OnDownloadFinish". Throws LuaError when the scripts fail
  // to take over (see above); callers go through HandOver.
  void Go();
  // Whether the hand-over was tried and failed (it is never tried again).
  bool handOverFailed() const { return handOverFailed_; }

  // The one boot object, or null.
  static Bootstrap* Instance();

  // The update chain (update_chain.cpp). `versionFilePath`, when given, is the only remote
  // manifest address tried (tests); none tries the three configured endpoints.
  Task LoadVersionRemote(std::optional<std::string> versionFilePath);
  Task LoadABCodeUnderPackagedData(std::string name);
  Task LoadVersionUnderPackagedData(std::string name);
  void LoadVersionUnderPersistantDataPath(const std::string& name);
  // Records one file in the persistent manifest in memory; SaveVersionFile writes it out.
  void SaveVersion(const std::string& name, const HotResManager::Item& it);
  void SaveVersionFile();
  // The gate to the hand-over.
  void CheckLoading();
  Task LateUnZipFiles();
  int32_t GetCurUnZipFileOrder() const { return nCurUnZipFileOrder; }
  int64_t GetUnZipFileOrderSize(int32_t nTargetOrder) const;
  void SkipLateUnzipFile(const std::string& name);

  // What the update did, for the host's summary line.
  struct UpdateStats {
    int32_t files = 0;   // files downloaded before the hand-over
    int64_t bytes = 0;   // body bytes their requests received (every attempt)
    int32_t atOnce = 0;  // archives unpacked before the hand-over
    int32_t late = 0;    // archives unpacked late (after the hand-over, not on demand)
    double seconds = 0;  // wall time from the creation step to the hand-over
  };
  const UpdateStats& updateStats() const { return stats_; }
  // The hand-over ran and nothing runs in the background any more: no download queue run and
  // no late unpacking (on-demand packs may start new ones later).
  bool UpdateSettled() const;

  void Start() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

  static void Register();

 private:
  void OnSceneLoaded();
  // Runs Go once per process; a failure is logged and ends the run with status 1.
  void HandOver();
  void InstallDownloadHooks();
  void ShowMessageBox(const std::string& msg, int nType);
  void CollectMemory();
  Task ForcedUpgrade();
  Task UnpackAtOnce(std::vector<std::string> names, int64_t total, bool emulatorNotice);
  int scene_listener_ = 0;
  bool handOverTried_ = false;
  bool handOverFailed_ = false;
  std::string tips_;
  UpdateStats stats_;
  double startedAt_ = 0;
  double lastTipLogged_ = -1e9;
};

// HotResManager's UnZipNow as the boot host installs it: a file still waiting for late
// unpacking is taken off the late list and unpacked at once, blocking; one the decoder holds is
// waited for (blocking). Any other state: nothing.
void UnZipNowWithBoot(HotResManager::Item& item, const std::string& path, const std::string& abname);

}  // namespace lt
