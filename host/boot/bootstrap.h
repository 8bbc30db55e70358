// Bootstrap: the boot object, a behaviour on the start scene's logic object and the spine of
// the client. Its creation step prepares logging, then (on the packaged-content path) creates
// the script runtime and hands over to the scripts with Go(); from then on it calls
// "Main_Update" once per frame. It lives for the whole process.
//
// Pieces that later subsystems add to the creation step and to Go (the channel SDK component,
// the exception reporter, the content update chain with CheckLoading, the start-up step reports,
// the main component, the loading screen, the model pool tick) are listed in docs/boot.md.
//
// Script errors raised by "Main_Update" end that frame's step: they are logged as errors and
// the next frame calls it again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bind/ref.h"
#include "engine/scene/component.h"
#include "host/boot/screen_fitting.h"

namespace lt {

class ScreenFitting;

class Bootstrap : public Behaviour {
  LT_OBJECT(Bootstrap)
 public:
  Bootstrap();

  // Progress counters of the download machinery.
  int32_t files_total = 0;
  int64_t files_totalSize = 0;
  int32_t files_updated = 0;
  int64_t files_updatedSize = 0;
  // The loading screen of the start scene (status label, progress bar, message box).
  Handle<ScreenFitting> loadingUI;
  LuaRef luafunc_update;
  LuaRef luafunc_downloadFinish;
  bool loading_over = false;
  int32_t fastDownload = 0;
  std::map<std::string, int32_t> items_packaged_;
  std::map<std::string, int32_t> items_persistantdatapath_;
  std::map<std::string, int32_t> items_persistantdatapath_ziptype;
  bool isLateZipping = false;
  int32_t m_curRemoteMainVer = 0;
  std::string m_remotePackUrl;
  bool downloadFileQueueBegin = false;
  int32_t fakeTipRatio = 0;
  int32_t nCurUnZipFileOrder = 0;
  int32_t m_nLastWidth;
  int32_t m_nLastHeight;

  // Opens the HTML file trace after the log centre is created (`lanthorn --log-html`).
  bool openFileTrace = false;

  // Sets the loading screen's status text (kept here too, for a run without a loading screen).
  void Tips(const std::string& txt);
  const std::string& tips() const { return tips_; }
  // The hand-over: runs "Main", attaches the scene-manager behaviour and the per-frame driver,
  // looks up "Main_Update" and "Main_OnDownloadFinish".
  void Go();

  // The one boot object, or null.
  static Bootstrap* Instance();

  void Start() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

  static void Register();

 private:
  void OnSceneLoaded();
  int scene_listener_ = 0;
  std::string tips_;
};

}  // namespace lt
