/*
 * Keeps settings as text in one process-wide map, filled from files, assignments and direct calls.
 * A later write to a key replaces the earlier one whichever way it came, so the order of loading
 * decides. The typed getters parse the text on each read, so a value of the wrong form throws
 * there and not at loading, while a missing key gives the caller's default.
 */
#include "engine/core/settings.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace lt::Settings {
namespace {

std::map<std::string, std::string>& Store() {
  static std::map<std::string, std::string> store;
  return store;
}

std::string Trim(const std::string& s) {
  // The '\r' matters because LoadFile reads in binary mode, where CRLF line ends leave one on each
  // line.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ValidKey(const std::string& k) {
  if (k.empty()) return false;
  for (char c : k) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read config file " + path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
      throw std::runtime_error(path + ":" + std::to_string(n) + ": expected `key = value`, got \"" + t + "\"");
    std::string key = Trim(t.substr(0, eq));
    if (!ValidKey(key)) throw std::runtime_error(path + ":" + std::to_string(n) + ": bad key \"" + key + "\"");
    // The split is at the first '=', so "a = b=c" stores "b=c" under "a". Pairs stored before a
    // bad line stay set when it throws.
    Store()[key] = Trim(t.substr(eq + 1));
  }
  if (in.bad()) throw std::runtime_error("error reading config file " + path);
}

void SetFromAssignment(const std::string& assignment) {
  size_t eq = assignment.find('=');
  std::string key = eq == std::string::npos ? std::string() : Trim(assignment.substr(0, eq));
  if (!ValidKey(key)) throw std::invalid_argument("expected KEY=VALUE, got \"" + assignment + "\"");
  // Kept untrimmed, unlike in LoadFile: "a= 1" stores " 1", which GetInt refuses.
  Store()[key] = assignment.substr(eq + 1);
}

void Set(const std::string& key, std::string value) { Store()[key] = std::move(value); }
void Clear() { Store().clear(); }

std::optional<std::string> Find(const std::string& key) {
  auto it = Store().find(key);
  if (it == Store().end()) return std::nullopt;
  return it->second;
}

std::string GetString(const std::string& key, const std::string& def) { return Find(key).value_or(def); }

long long GetInt(const std::string& key, long long def) {
  auto v = Find(key);
  if (!v) return def;
  long long out = 0;
  const char* b = v->data();
  const char* e = b + v->size();
  auto [p, ec] = std::from_chars(b, e, out);
  // from_chars skips no leading space and stops at the first non-digit, so "12px" fails on p != e;
  // a number too large for long long fails through ec.
  if (ec != std::errc() || p != e || v->empty())
    throw std::invalid_argument("setting " + key + ": \"" + *v + "\" is not an integer");
  return out;
}

bool GetBool(const std::string& key, bool def) {
  auto v = Find(key);
  if (!v) return def;
  const std::string& s = *v;
  if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
  if (s == "0" || s == "false" || s == "no" || s == "off") return false;
  throw std::invalid_argument("setting " + key + ": \"" + s + "\" is not a boolean");
}

const std::map<std::string, std::string>& All() { return Store(); }

}  // namespace lt::Settings
