// The script API of GameGlobal: every setting readable, url_report also writable.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/boot/bootstrap.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/boot/step_report.h"
#include "host/boot/zip_wrapper.h"
#include "host/script/premier.h"
#include "host/script/helper_boot.h"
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
}

void RegisterBootHost() {
  Bootstrap::Register();
  ScreenFitting::RegisterType();
  LuaManager::Instance().AddRegistrar("boot", RegisterBootClasses);
  SetReportAddressSource([] { return GameGlobal::url_report(); });
  Premier::Instance().SetDecoderStop([] { ZIPWrapper::Close(); });
  // The boot object's operations that Helper forwards to and that exist in this build; the
  // download, pack and report operations join when the content update does.
  BootForwarders f = InstalledBootForwarders();
  f.SetFastDownloadPack = [](Component& boot, int32_t fast) { static_cast<Bootstrap&>(boot).fastDownload = fast; };
  f.GetFastDownloadPackStatus = [](Component& boot) { return static_cast<Bootstrap&>(boot).fastDownload; };
  f.ResetTipDownload = [](Component& boot, int64_t total) {
    auto& b = static_cast<Bootstrap&>(boot);
    b.files_updatedSize = 0;
    b.files_totalSize = total;
  };
  InstallStepReportForwarders(f);
  SetBootForwarders(std::move(f));
  InstallSdkStepReporter();
}

}  // namespace lt
