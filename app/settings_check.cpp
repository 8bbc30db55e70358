/*
 * Validates the settings in two passes driven by one table of known keys. The first reads each
 * known key that is set according to its kind and throws at the first bad value; the second
 * collects a warning for each key outside the table. Unknown keys therefore never stop a run, and
 * their warnings are returned only when all the known ones passed. Spelling suggestions come from
 * a case-insensitive edit distance over the same table.
 */
#include "app/settings_check.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/core/settings.h"
#include "host/net/frame.h"

namespace lt::app {
namespace {

// Selects the test in CheckSettings; a new kind needs a case there, and Text means no test in that
// switch.
enum class Kind { Text, Bool, Integer, NonNegative, Positive, File };

struct Key {
  const char* name;
  Kind kind;
};

// The keys the host reads (docs/config.md). Addresses, the bundle-file key and the game-server
// address are checked where they are loaded (GameGlobal), before this runs.
constexpr Key kKeys[] = {
    {"packName", Kind::Text},
    {"url_report", Kind::Text},
    {"abFileKey", Kind::Text},
    {"url_ver", Kind::Text},
    {"url_ver2", Kind::Text},
    {"url_ver3", Kind::Text},
    {"url_zone", Kind::Text},
    {"url_zone2", Kind::Text},
    {"url_zone3", Kind::Text},
    {"game_server", Kind::Text},
    {"scramble", Kind::Text},  // range checked by the network's own reader below
    {"logo_fade", Kind::Bool},
    {"speed_check", Kind::Bool},
    {"web_connect_timeout_ms", Kind::NonNegative},
    {"web_timeout_ms", Kind::NonNegative},
    {"web_verify_tls", Kind::Bool},
    {"archive_max_length", Kind::NonNegative},
    {"manifest_max_bytes", Kind::Positive},
    {"download_max_bytes", Kind::Positive},
    {"net_queue_max_packets", Kind::Positive},
    {"net_queue_max_bytes", Kind::Positive},
    {"image_max_pixels", Kind::Positive},
    {"android_activity_file", Kind::File},
    {"device_model", Kind::Text},
    {"voice_app_id", Kind::Text},
    {"voice_app_key", Kind::Text},
    {"random_seed", Kind::Integer},
};

// Levenshtein distance ignoring case, kept in a single row: before step i, row[j] is the cost of
// turning the first i - 1 characters of a into the first j of b. For "ab" and "b" the row goes
// from 0,1 to 1,1 to 2,1, so the result is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, because the next column needs it as its diagonal.
      const size_t up = row[j];
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

// The limit is the larger of 2 and a third of the key's length: "sped_check" has 10 characters, so
// 3 edits are allowed, and "speed_check" at distance 1 is suggested.
std::string NearestKnownKey(const std::string& key) {
  std::string best;
  size_t bestDistance = 0;
  for (const Key& k : kKeys) {
    const size_t d = EditDistance(key, k.name);
    // The strict comparison keeps the earlier table entry on a tie.
    if (best.empty() || d < bestDistance) {
      best = k.name;
      bestDistance = d;
    }
  }
  // A suggestion farther than about a third of the key is noise, not a likely typo.
  return bestDistance <= std::max<size_t>(2, key.size() / 3) ? best : std::string();
}

std::vector<std::string> CheckSettings() {
  for (const Key& k : kKeys) {
    if (!Settings::Find(k.name)) continue;
    switch (k.kind) {
      case Kind::Text:
        break;
      case Kind::Bool:
        // The value is dropped; the read is made only to test its form.
        Settings::GetBool(k.name, false);
        break;
      case Kind::Integer:
        Settings::GetInt(k.name, 0);
        break;
      case Kind::NonNegative:
        if (Settings::GetInt(k.name, 0) < 0)
          throw std::invalid_argument(std::string("setting ") + k.name + ": must not be negative, got " +
                                      *Settings::Find(k.name));
        break;
      case Kind::Positive:
        if (Settings::GetInt(k.name, 1) < 1)
          throw std::invalid_argument(std::string("setting ") + k.name + ": must be at least 1, got " +
                                      *Settings::Find(k.name));
        break;
      case Kind::File: {
        const std::string path = *Settings::Find(k.name);
        std::error_code ec;
        // An empty path is accepted and names no file to look for.
        if (!path.empty() && !std::filesystem::is_regular_file(path, ec))
          throw std::invalid_argument(std::string("setting ") + k.name + ": no file \"" + path + "\"");
        break;
      }
    }
  }
  net::ScrambleConstantFromSettings();
  std::vector<std::string> warnings;
  for (const auto& [key, value] : Settings::All()) {
    // The match is exact, while suggestions ignore case: "Speed_Check" is warned about and gets
    // "speed_check" as its suggestion.
    const bool known = std::any_of(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return key == k.name; });
    if (known) continue;
    const std::string near = NearestKnownKey(key);
    warnings.push_back("setting " + key + " is not a key the host reads" +
                       (near.empty() ? std::string() : "; did you mean " + near + "?"));
  }
  return warnings;
}

}  // namespace lt::app
