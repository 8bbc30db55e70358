// The script API of GameGlobal: every setting readable, url_report also writable.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/boot/bootstrap.h"
#include "host/boot/download_packs.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/boot/step_report.h"
#include "host/boot/zip_wrapper.h"
#include "host/resources/hot_res_manager.h"
#include "host/script/premier.h"
#include "host/script/helper_boot.h"
#include "host/script/host_objects.h"
#include "host/script/lua_manager.h"
#include "host/script/register_helper.h"

namespace lt {

void RegisterBootClasses(LuaState& lua) {
  bind::Class<GameGlobal>(lua.L(), "GameGlobal")
      .Constant("versionFileName", std::string(GameGlobal::versionFileName))
      .Constant("needMix", GameGlobal::needMix)
      .Constant("abFilePath", std::string(GameGlobal::abFilePath))
      .StaticProperty("packName", [] { return GameGlobal::packName(); })
      .StaticProperty("abFileKey", [] { return GameGlobal::abFileKey(); })
      .StaticProperty("gameServer", [] { return GameGlobal::gameServer(); })
      .StaticProperty("url_report", [] { return GameGlobal::url_report(); },
                      [](const std::string& v) { GameGlobal::set_url_report(v); })
      .StaticProperty("url_ver_", &GameGlobal::url_ver_)
      .StaticProperty("url_ver2_", &GameGlobal::url_ver2_)
      .StaticProperty("url_ver3_", &GameGlobal::url_ver3_)
      .StaticProperty("url_zone_", &GameGlobal::url_zone_)
      .StaticProperty("url_zone2_", &GameGlobal::url_zone2_)
      .StaticProperty("url_zone3_", &GameGlobal::url_zone3_);
  // The resource manager's view of the primary manifest address (its folder cannot see this
  // one, so the property is added to its class here).
  bind::Class<HotResManager>(lua.L(), "HotResManager").StaticProperty("url_ver", &GameGlobal::url_ver_);
  // The boot object's state that loaders and screens read (late unpacking, the hand-over).
  bind::Class<Bootstrap, Behaviour>(lua.L(), "Bootstrap")
      .Property("loading_over", [](const Bootstrap& b) { return b.loading_over; })
      .Property("isLateZipping", [](const Bootstrap& b) { return b.isLateZipping; })
      .Method("GetCurUnZipFileOrder", &Bootstrap::GetCurUnZipFileOrder)
      .Method("GetUnZipFileOrderSize", &Bootstrap::GetUnZipFileOrderSize)
      .Method("SkipLateUnzipFile", &Bootstrap::SkipLateUnzipFile)
      .Method("Tips", &Bootstrap::Tips);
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
