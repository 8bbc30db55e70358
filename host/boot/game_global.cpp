/*
 * Holds one process-wide set of settings that Load() replaces as a whole and the accessors read.
 * Load() fills and checks a local copy first, so a rejected setting throws before the shared set
 * changes. Reference-returning accessors hand out the stored strings themselves, while the
 * suffixed address getters build a new string on each call.
 */
#include "host/boot/game_global.h"

#include <array>
#include <stdexcept>

#include "engine/core/clock.h"
#include "engine/core/settings.h"

namespace lt {
namespace {

// The member initialisers double as the fallbacks in Load(), which passes each one to Settings as
// the default.
struct Values {
  std::string packName = "com.lanthorn.example";
  std::string url_report = "http://127.0.0.1:8000";
  std::string abFileKey = "lanthorn-ab";
  std::string gameServer;
  std::array<std::string, 3> ver = {"http://127.0.0.1:8000/version.xml", "http://127.0.0.1:8000/version.xml",
                                    "http://127.0.0.1:8000/version.xml"};
  std::array<std::string, 3> zone = {"http://127.0.0.1:8000/zone.lua", "http://127.0.0.1:8000/zone.lua",
                                     "http://127.0.0.1:8000/zone.lua"};
};

// Constructed on first use, so an accessor called before Load() sees the built-in defaults.
Values& V() {
  static Values v;
  return v;
}

const char* const kVerKeys[3] = {"url_ver", "url_ver2", "url_ver3"};
const char* const kZoneKeys[3] = {"url_zone", "url_zone2", "url_zone3"};

void CheckUrl(const char* key, const std::string& v) {
  if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0 && v.rfind("file://", 0) != 0)
    throw std::invalid_argument(std::string("setting ") + key + ": \"" + v + "\" is not an http(s) or file address");
}

}  // namespace

void GameGlobal::Load() {
  Values v;
  v.packName = Settings::GetString("packName", v.packName);
  v.url_report = Settings::GetString("url_report", v.url_report);
  CheckUrl("url_report", v.url_report);
  while (!v.url_report.empty() && v.url_report.back() == '/') v.url_report.pop_back();
  v.abFileKey = Settings::GetString("abFileKey", v.abFileKey);
  // Counts bytes, not characters; the 11 in the message is a literal and must follow
  // kAbFileKeySize.
  if (v.abFileKey.size() != kAbFileKeySize)
    throw std::invalid_argument("setting abFileKey: must be exactly 11 bytes, got " +
                                std::to_string(v.abFileKey.size()));
  v.gameServer = Settings::GetString("game_server", "");
  if (!v.gameServer.empty()) {
    // The last colon splits host from port, so "[::1]:7000" gives port "7000"; without a colon the
    // port stays empty and is refused below.
    const size_t colon = v.gameServer.rfind(':');
    const std::string port = colon == std::string::npos ? std::string() : v.gameServer.substr(colon + 1);
    // The five-digit cap keeps std::stoi from overflowing, and the test below reaches it only when
    // this holds: "99999" passes here but fails the range check.
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (colon == 0 || !digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
      throw std::invalid_argument("setting game_server: \"" + v.gameServer + "\" is not host:port");
  }
  // Ascending order matters, as each step reads the previous result: with only url_ver2 set, entry
  // 0 keeps its default and entries 1 and 2 both take url_ver2.
  for (int i = 0; i < 3; ++i) {
    // The second and third endpoints default to the one before them, so a single setting
    // serves a development set-up.
    v.ver[i] = Settings::GetString(kVerKeys[i], i ? v.ver[i - 1] : v.ver[0]);
    v.zone[i] = Settings::GetString(kZoneKeys[i], i ? v.zone[i - 1] : v.zone[0]);
    CheckUrl(kVerKeys[i], v.ver[i]);
    CheckUrl(kZoneKeys[i], v.zone[i]);
  }
  // Reached only once every check has passed. References obtained earlier from the accessors now
  // show the new text.
  V() = std::move(v);
}

const std::string& GameGlobal::packName() { return V().packName; }
const std::string& GameGlobal::url_report() { return V().url_report; }
void GameGlobal::set_url_report(std::string url) { V().url_report = std::move(url); }
const std::string& GameGlobal::abFileKey() { return V().abFileKey; }
const std::string& GameGlobal::gameServer() { return V().gameServer; }

std::string CacheBustSuffix() { return "?t=" + std::to_string(Clock::LocalTicksNow()); }

std::string GameGlobal::url_ver_() { return V().ver[0] + CacheBustSuffix(); }
std::string GameGlobal::url_ver2_() { return V().ver[1] + CacheBustSuffix(); }
std::string GameGlobal::url_ver3_() { return V().ver[2] + CacheBustSuffix(); }
std::string GameGlobal::url_zone_() { return V().zone[0] + CacheBustSuffix(); }
std::string GameGlobal::url_zone2_() { return V().zone[1] + CacheBustSuffix(); }
std::string GameGlobal::url_zone3_() { return V().zone[2] + CacheBustSuffix(); }

// at() throws std::out_of_range for an index outside 0..2, including a negative one, which
// converts to a huge unsigned value.
const std::string& GameGlobal::versionEndpoint(int i) { return V().ver.at(i); }
const std::string& GameGlobal::zoneEndpoint(int i) { return V().zone.at(i); }

}  // namespace lt
