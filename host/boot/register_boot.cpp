#include "host/boot/register_boot.h"

#include <exception>
#include <string>

#include "bind/lua_state.h"
#include "engine/core/log.h"
#include "host/boot/bootstrap.h"
#include "host/boot/download_packs.h"
#include "host/boot/game_global.h"
#include "host/boot/step_report.h"
#include "host/boot/zip_wrapper.h"
#include "host/log/log_services.h"
#include "host/logic/logic_services.h"
#include "host/resources/resources_services.h"
#include "host/script/lua_manager.h"
#include "host/script/script_services.h"
#include "host/sdk/sdk_services.h"

namespace lt {
namespace {

// The services the boot folder provides to the folders below it (each interface is declared,
// with its rules, in the needing folder's *_services.h).

// Helper's forwarders: the download queue and the step and login requests of the boot object.
class BootObjectOperations final : public BootOperations {
 public:
  void ReportStep(Component& boot, int32_t step, const std::string& desc) override {
    lt::ReportStep(TaskHostOf(boot), step, desc);
  }
  void SendHttp(Component& boot, const std::string& url, const std::string& param) override {
    lt::SendHttp(TaskHostOf(boot), url, param);
  }
  int32_t GetDownloadQueueStatus(Component& boot) override { return Queue(boot).GetDownloadQueueStatus(); }
  void StartDownloadPack(Component& boot, int32_t nPack, int32_t nIsStandAlone) override {
    Queue(boot).StartDownloadPack(nPack, nIsStandAlone);
  }
  int32_t GetDownloadPackStatus(Component& boot, int32_t nPack) override {
    return Queue(boot).GetDownloadPackStatus(nPack);
  }
  int32_t GetDownloadingPackSize(Component& boot, int32_t nPack) override {
    return Queue(boot).GetDownloadingPackSize(nPack);
  }
  int32_t GetDownloadingPackLeftSize(Component& boot, int32_t nPack) override {
    return Queue(boot).GetDownloadingPackLeftSize(nPack);
  }
  int32_t GetDownloadingPackTotal(Component& boot, int32_t nPack) override {
    return Queue(boot).GetDownloadingPackTotal(nPack);
  }
  int32_t GetDownloadingPackLeft(Component& boot, int32_t nPack) override {
    return Queue(boot).GetDownloadingPackLeft(nPack);
  }
  void SetFastDownloadPack(Component& boot, int32_t nIsFast) override { Queue(boot).SetFastDownloadStatus(nIsFast); }
  int32_t GetFastDownloadPackStatus(Component& boot) override { return Queue(boot).GetFastDownloadStatus(); }
  void ResetTipDownload(Component& boot, int64_t nTotalSize) override { Queue(boot).ResetTipDownload(nTotalSize); }
  int32_t GetAllPackSize(int32_t nMaxPack, int32_t nGetType) override { return lt::GetAllPackSize(nMaxPack, nGetType); }

 private:
  // The script host finds the boot component by its registered name, "Bootstrap".
  static DownloadState& Queue(Component& boot) { return static_cast<Bootstrap&>(boot).download; }
};

// The boot object scripts may not destroy.
class RunningBootObject final : public BootObjectSource {
 public:
  GameObject* BootObject() override {
    Bootstrap* b = Bootstrap::Instance();
    return b && b->alive() ? b->gameObject() : nullptr;
  }
};

// The channel bridge's step reports (steps 1 and 5), sent as tasks of the boot object on
// Helper.mainLogicObj; with no boot object the report is dropped with a warning line.
class BootStepReports final : public StepReports {
 public:
  void ReportStep(int step, const std::string& desc) override {
    try {
      lt::ReportStep(TaskHostOf(BootObjectOrThrow()), step, desc);
    } catch (const std::exception& e) {
      Debug::LogWarning("ReportStep " + std::to_string(step) + ": " + e.what());
    }
  }
};

class BuildReportAddress final : public ReportAddress {
 public:
  std::string ReportBaseUrl() override { return GameGlobal::url_report(); }
};

// The pack-archive decoder thread, stopped with the central logic object.
class PackArchiveDecoder final : public ArchiveDecoder {
 public:
  void StopDecoder() override { ZIPWrapper::Close(); }
};

class BootLateUnpacking final : public LateUnpacking {
 public:
  void UnZipNow(HotResManager::Item& item, const std::string& path, const std::string& abname) override {
    UnZipNowWithBoot(item, path, abname);
  }
};

}  // namespace

void RegisterBootClasses(LuaState& lua) {
  BindGameGlobal(lua.L());
  BindBootstrap(lua.L());
}

void RegisterBootHost() {
  Bootstrap::Register();
  ScreenFitting::RegisterType();
  LuaManager::Instance().AddRegistrar("boot", RegisterBootClasses);

  static BootObjectOperations operations;
  static RunningBootObject bootObject;
  static BootStepReports stepReports;
  static BuildReportAddress reportAddress;
  static PackArchiveDecoder decoder;
  static BootLateUnpacking lateUnpacking;
  Service<BootOperations>::Provide(&operations);
  Service<BootObjectSource>::Provide(&bootObject);
  Service<StepReports>::Provide(&stepReports);
  Service<ReportAddress>::Provide(&reportAddress);
  Service<ArchiveDecoder>::Provide(&decoder);
  Service<LateUnpacking>::Provide(&lateUnpacking);
}

}  // namespace lt
