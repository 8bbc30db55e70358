// What the script host takes from the folders above it, each a small interface that its owner
// implements and wires once at start-up (host/service.h). Also read here: InstallationId
// (host/log/log_services.h, provided by host/sdk) for Helper.GetInstallationUUID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/assets/audio_clip.h"
#include "host/service.h"

namespace lt {

class Component;
class GameObject;

// The boot object's operations that Helper forwards scripts to. Provided by host/boot. Each
// receives the boot component found on Helper.mainLogicObj and the script's arguments
// unchanged. A Helper forwarder follows these rules, in this order:
//   1. the service is not wired: the script error "<op>: not available in this build";
//   2. no Helper.mainLogicObj, or no "Bootstrap" component on it: the script error
//      "<op>: the boot object does not exist";
//   3. otherwise the operation's result.
class BootOperations {
 public:
  virtual ~BootOperations() = default;
  virtual void ReportStep(Component& boot, int32_t step, const std::string& desc) = 0;
  virtual void SendHttp(Component& boot, const std::string& url, const std::string& param) = 0;
  virtual int32_t GetDownloadQueueStatus(Component& boot) = 0;
  virtual void StartDownloadPack(Component& boot, int32_t nPack, int32_t nIsStandAlone) = 0;
  virtual int32_t GetDownloadPackStatus(Component& boot, int32_t nPack) = 0;
  virtual int32_t GetDownloadingPackSize(Component& boot, int32_t nPack) = 0;
  virtual int32_t GetDownloadingPackLeftSize(Component& boot, int32_t nPack) = 0;
  virtual int32_t GetDownloadingPackTotal(Component& boot, int32_t nPack) = 0;
  virtual int32_t GetDownloadingPackLeft(Component& boot, int32_t nPack) = 0;
  virtual void SetFastDownloadPack(Component& boot, int32_t nIsFast) = 0;  // the boot's SetFastDownloadStatus
  virtual int32_t GetFastDownloadPackStatus(Component& boot) = 0;          // the boot's GetFastDownloadStatus
  virtual void ResetTipDownload(Component& boot, int64_t nTotalSize) = 0;
  // The bundle catalogue's pack sizes (reads the catalogue, not the boot object: rule 2 does
  // not apply).
  virtual int32_t GetAllPackSize(int32_t nMaxPack, int32_t nGetType) = 0;
};

// The boot object's scene object while one is running (else null): scripts may not destroy
// it (host/script/host_objects.h). Provided by host/boot; not wired: no object is the host's.
class BootObjectSource {
 public:
  virtual ~BootObjectSource() = default;
  virtual GameObject* BootObject() = 0;
};

// Sound clips for Helper's music, by the name the script passed (none for nil: the reader logs
// that as it does). Provided by host/resources (the catalogue's ReadSound); not wired: no
// clip, so nothing plays.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual Handle<AudioClip> ReadSound(const std::optional<std::string>& name) = 0;
};

// The boot component on Helper.mainLogicObj (rule 2 above); throws std::runtime_error
// "the boot object does not exist" when there is none.
Component& BootObjectOrThrow();

}  // namespace lt
