// GameGlobal: the build's fixed settings, readable by scripts. Values the build chooses come
// from the settings (engine/core/settings.h) with the defaults documented in docs/config.md;
// Load() reads them once at start-up and validates them, so a bad value stops the start with
// a message naming the setting. `url_report` alone may be replaced by scripts afterwards.
#pragma once

#include <string>

namespace lt {

class GameGlobal {
 public:
  static constexpr const char* versionFileName = "version.xml";
  static constexpr bool needMix = false;
  static constexpr const char* abFilePath = "hx/hx_1";
  static constexpr size_t kAbFileKeySize = 11;

  // Reads packName, url_report, abFileKey and the three version/zone endpoints from the
  // settings. Throws std::invalid_argument naming the setting on a bad value.
  static void Load();

  static const std::string& packName();
  static const std::string& url_report();
  static void set_url_report(std::string url);
  // 11 bytes; the key argument of the bundle-file decoding step (changes nothing while
  // needMix is off). Never logged.
  static const std::string& abFileKey();

  // Full addresses with "?t=" and the current local tick count; a new value on every read.
  static std::string url_ver_();
  static std::string url_ver2_();
  static std::string url_ver3_();
  static std::string url_zone_();
  static std::string url_zone2_();
  static std::string url_zone3_();

  // "host:port" of the game server the scripts connect to; empty when the build names none
  // (scripts then take it from their zone list).
  static const std::string& gameServer();

  // The addresses without the suffix (index 0..2), as configured.
  static const std::string& versionEndpoint(int i);
  static const std::string& zoneEndpoint(int i);
};

// "?t=" followed by the current local tick count.
std::string CacheBustSuffix();

}  // namespace lt
