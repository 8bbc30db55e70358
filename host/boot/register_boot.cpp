#include "host/boot/register_boot.h"

#include "bind/lua_state.h"
#include "host/boot/bootstrap.h"
#include "host/boot/download_packs.h"
#include "host/boot/game_global.h"
#include "host/boot/step_report.h"
#include "host/boot/zip_wrapper.h"
#include "host/resources/hot_res_manager.h"
#include "host/logic/premier.h"
#include "host/script/boot_forwarders.h"
#include "host/script/host_objects.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"

namespace lt {

void RegisterBootClasses(LuaState& lua) {
  BindGameGlobal(lua.L());
  BindBootstrap(lua.L());
}

void RegisterBootHost() {
  Bootstrap::Register();
  // Scripts may not destroy the boot object: the script host asks here which one it is.
  SetBootObjectSource([]() -> GameObject* {
    Bootstrap* b = Bootstrap::Instance();
    return b && b->alive() ? b->gameObject() : nullptr;
  });
  ScreenFitting::RegisterType();
  LuaManager::Instance().AddRegistrar("boot", RegisterBootClasses);
  SetReportAddressSource([] { return GameGlobal::url_report(); });
  Premier::Instance().SetDecoderStop([] { ZIPWrapper::Close(); });
  // The boot object's operations that Helper forwards scripts to.
  BootForwarders f = InstalledBootForwarders();
  auto dl = [](Component& boot) -> DownloadState& { return static_cast<Bootstrap&>(boot).download; };
  f.GetDownloadQueueStatus = [dl](Component& boot) { return dl(boot).GetDownloadQueueStatus(); };
  f.StartDownloadPack = [dl](Component& boot, int32_t n, int32_t alone) { dl(boot).StartDownloadPack(n, alone); };
  f.GetDownloadPackStatus = [dl](Component& boot, int32_t n) { return dl(boot).GetDownloadPackStatus(n); };
  f.GetDownloadingPackSize = [dl](Component& boot, int32_t n) { return dl(boot).GetDownloadingPackSize(n); };
  f.GetDownloadingPackLeftSize = [dl](Component& boot, int32_t n) { return dl(boot).GetDownloadingPackLeftSize(n); };
  f.GetDownloadingPackTotal = [dl](Component& boot, int32_t n) { return dl(boot).GetDownloadingPackTotal(n); };
  f.GetDownloadingPackLeft = [dl](Component& boot, int32_t n) { return dl(boot).GetDownloadingPackLeft(n); };
  f.SetFastDownloadPack = [dl](Component& boot, int32_t fast) { dl(boot).SetFastDownloadStatus(fast); };
  f.GetFastDownloadPackStatus = [dl](Component& boot) { return dl(boot).GetFastDownloadStatus(); };
  f.ResetTipDownload = [dl](Component& boot, int64_t total) { dl(boot).ResetTipDownload(total); };
  InstallStepReportForwarders(f);
  f.GetAllPackSize = GetAllPackSize;
  HotResManager::UnZipNowHook = UnZipNowWithBoot;
  SetBootForwarders(std::move(f));
  InstallSdkStepReporter();
}

}  // namespace lt
