// The script API of GameGlobal: every setting readable, url_report also writable.
#include <string>

#include "bind/class_builder.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/resources/hot_res_manager.h"

namespace lt {

void BindGameGlobal(lua_State* L) {
  bind::Class<GameGlobal>(L, "GameGlobal")
      .Constant("versionFileName", std::string(GameGlobal::versionFileName))
      .Constant("needMix", GameGlobal::needMix)
      .Constant("abFilePath", std::string(GameGlobal::abFilePath))
      .StaticProperty("packName", [] { return GameGlobal::packName(); })
      .StaticProperty("abFileKey", [] { return GameGlobal::abFileKey(); })
      .StaticProperty("gameServer", [] { return GameGlobal::gameServer(); })
      .StaticProperty(
          "url_report", [] { return GameGlobal::url_report(); },
          [](const std::string& v) { GameGlobal::set_url_report(v); })
      .StaticProperty("url_ver_", &GameGlobal::url_ver_)
      .StaticProperty("url_ver2_", &GameGlobal::url_ver2_)
      .StaticProperty("url_ver3_", &GameGlobal::url_ver3_)
      .StaticProperty("url_zone_", &GameGlobal::url_zone_)
      .StaticProperty("url_zone2_", &GameGlobal::url_zone2_)
      .StaticProperty("url_zone3_", &GameGlobal::url_zone3_);
  // The resource manager's view of the primary manifest address (its folder cannot see this
  // one, so the property is added to its class here).
  bind::Class<HotResManager>(L, "HotResManager").StaticProperty("url_ver", &GameGlobal::url_ver_);
}

}  // namespace lt
