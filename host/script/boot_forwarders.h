// The boot object's operations that Helper forwards scripts to. The boot object lives in a
// folder above this one, so it installs its operations here (SetBootForwarders) instead of
// this folder calling it: each hook receives the boot component found on Helper.mainLogicObj
// and passes the script's arguments through unchanged.
//
// Rules a forwarder follows, in this order:
//   1. a hook that is not installed: the script error "<op>: not available in this build";
//   2. no Helper.mainLogicObj, or no "Bootstrap" component on it: the script error
//      "<op>: the boot object does not exist";
//   3. otherwise the hook's result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lt {

class Component;

struct BootForwarders {
  std::function<void(Component& boot, int32_t step, const std::string& desc)> ReportStep;
  std::function<void(Component& boot, const std::string& url, const std::string& param)> SendHttp;
  std::function<int32_t(Component& boot)> GetDownloadQueueStatus;
  std::function<void(Component& boot, int32_t nPack, int32_t nIsStandAlone)> StartDownloadPack;
  std::function<int32_t(Component& boot, int32_t nPack)> GetDownloadPackStatus;
  std::function<int32_t(Component& boot, int32_t nPack)> GetDownloadingPackSize;
  std::function<int32_t(Component& boot, int32_t nPack)> GetDownloadingPackLeftSize;
  std::function<int32_t(Component& boot, int32_t nPack)> GetDownloadingPackTotal;
  std::function<int32_t(Component& boot, int32_t nPack)> GetDownloadingPackLeft;
  std::function<void(Component& boot, int32_t nIsFast)> SetFastDownloadPack;  // SetFastDownloadStatus
  std::function<int32_t(Component& boot)> GetFastDownloadPackStatus;         // GetFastDownloadStatus
  std::function<void(Component& boot, int64_t nTotalSize)> ResetTipDownload;
  // The bundle catalogue's pack sizes (reads the catalogue, not the boot object).
  std::function<int32_t(int32_t nMaxPack, int32_t nGetType)> GetAllPackSize;
};

// Replaces the installed hooks (an empty hook means "not available in this build").
void SetBootForwarders(BootForwarders f);
BootForwarders& InstalledBootForwarders();

// The boot component on Helper.mainLogicObj; throws std::runtime_error
// "the boot object does not exist" when there is none.
Component& BootObjectOrThrow();

}  // namespace lt
