/*
 * Turns a JSON document into lists of HTTP and game fault rules and hands them out to the server's
 * threads. ParseFaults checks the document and builds a separate FaultSet, which Faults::Replace
 * puts in place of the current one under the lock. TakeHttp and TakeGame walk their list in order,
 * count the first match down and return a copy, so a caller holds no reference into a set that
 * Replace may swap out. Describe turns the current rules back into JSON.
 */
#include "tools/devserver/faults.h"

#include <fnmatch.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lt::devserver {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& rule, const std::string& what) {
  throw std::runtime_error(where + ": " + rule + ": " + what);
}

// The object test comes first because items() would also walk an array, with its indexes as keys.
// Unknown fields are refused so that a misspelt "times" cannot pass for a rule without a limit.
void CheckKeys(const json& r, const std::set<std::string>& allowed, const std::string& where, const std::string& rule) {
  if (!r.is_object()) Fail(where, rule, "a rule must be a JSON object");
  for (const auto& [k, v] : r.items())
    if (!allowed.count(k)) Fail(where, rule, "unknown field \"" + k + "\"");
}

// `def` is returned unchecked and may lie outside lo..hi to mark an absent field: a missing
// "status" gives 0, while a written 0 fails the range 100..599.
int64_t Int(const json& r, const char* key, int64_t def, int64_t lo, int64_t hi, const std::string& where,
            const std::string& rule) {
  if (!r.contains(key)) return def;
  const json& v = r[key];
  if (!v.is_number_integer()) Fail(where, rule, std::string("\"") + key + "\" must be an integer");
  // An integer above INT64_MAX comes out negative here, below each `lo` in use, so the range test
  // refuses it.
  const int64_t x = v.get<int64_t>();
  if (x < lo || x > hi)
    Fail(where, rule, std::string("\"") + key + "\" must be in " + std::to_string(lo) + ".." + std::to_string(hi));
  return x;
}

std::string Str(const json& r, const char* key, const std::string& def, const std::string& where,
                const std::string& rule) {
  if (!r.contains(key)) return def;
  if (!r[key].is_string()) Fail(where, rule, std::string("\"") + key + "\" must be a string");
  return r[key].get<std::string>();
}

template <class E>
E Pick(const std::string& v, std::initializer_list<std::pair<const char*, E>> names, const char* key,
       const std::string& where, const std::string& rule) {
  for (const auto& [n, e] : names)
    if (v == n) return e;
  Fail(where, rule, std::string("\"") + key + "\" has no value \"" + v + "\"");
}

// NameOf walks these tables whole, but ParseFaults passes their rows to Pick by index, so a new
// row must be added there too.
constexpr std::pair<const char*, GameEvent> kEvents[] = {
    {"connect", GameEvent::Connect}, {"login", GameEvent::Login}, {"message", GameEvent::Message}};
constexpr std::pair<const char*, GameOp> kOps[] = {
    {"drop", GameOp::Drop}, {"silent", GameOp::Silent}, {"oversized", GameOp::Oversized}, {"split", GameOp::Split}};

template <class E, size_t N>
const char* NameOf(const std::pair<const char*, E> (&names)[N], E e) {
  for (const auto& [n, v] : names)
    if (v == e) return n;
  return "?";
}

}  // namespace

bool GlobMatch(const std::string& pattern, const std::string& text) {
  return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

FaultSet ParseFaults(const json& doc, const std::string& where) {
  FaultSet out;
  if (!doc.is_object()) throw std::runtime_error(where + ": the faults document must be a JSON object");
  for (const auto& [k, v] : doc.items()) {
    if (k != "http" && k != "game") throw std::runtime_error(where + ": unknown section \"" + k + "\"");
    if (!v.is_array()) throw std::runtime_error(where + ": \"" + k + "\" must be an array of rules");
  }
  if (doc.contains("http")) {
    int i = 0;
    for (const json& r : doc["http"]) {
      const std::string rule = "http rule " + std::to_string(i++);
      CheckKeys(r, {"path", "status", "delay_ms", "flip", "replace", "reset_after", "times"}, where, rule);
      HttpFault f;
      f.path = Str(r, "path", "*", where, rule);
      f.status = int(Int(r, "status", 0, 100, 599, where, rule));
      f.delay_ms = int(Int(r, "delay_ms", 0, 0, 600000, where, rule));
      if (r.contains("flip")) {
        const json& fl = r["flip"];
        if (!fl.is_array()) Fail(where, rule, "\"flip\" must be an array of byte offsets");
        for (const json& o : fl) {
          // Parsed text gives non-negative integers the unsigned type; the second test admits
          // signed ones from a document built in code. Both -1 and 1.5 are refused.
          if (!o.is_number_unsigned() && !(o.is_number_integer() && o.get<int64_t>() >= 0))
            Fail(where, rule, "\"flip\" offsets must be integers >= 0");
          f.flip.push_back(o.get<uint64_t>());
        }
      }
      // Presence decides, not content: an empty "replace" still sets the optional and stands for
      // an empty body.
      if (r.contains("replace")) f.replace = Str(r, "replace", "", where, rule);
      // A written 0 is valid and cuts before the first body byte; only the default can be -1.
      f.reset_after = Int(r, "reset_after", -1, 0, INT64_MAX, where, rule);
      f.times = Int(r, "times", -1, 1, INT64_MAX, where, rule);
      if (f.replace && !f.flip.empty()) Fail(where, rule, "\"flip\" and \"replace\" exclude each other");
      out.http.push_back(std::move(f));
    }
  }
  if (doc.contains("game")) {
    int i = 0;
    for (const json& r : doc["game"]) {
      const std::string rule = "game rule " + std::to_string(i++);
      CheckKeys(r, {"when", "op", "module", "action", "length", "at", "pause_ms", "times"}, where, rule);
      GameFault f;
      if (!r.contains("when") || !r.contains("op")) Fail(where, rule, "\"when\" and \"op\" are required");
      f.when = Pick(Str(r, "when", "", where, rule), {kEvents[0], kEvents[1], kEvents[2]}, "when", where, rule);
      f.op = Pick(Str(r, "op", "", where, rule), {kOps[0], kOps[1], kOps[2], kOps[3]}, "op", where, rule);
      f.module = int(Int(r, "module", -1, 0, 65535, where, rule));
      f.action = int(Int(r, "action", -1, 0, 65535, where, rule));
      // Connect and login events are taken with module and action at -1, so a rule filtering on
      // either could never match them.
      if ((f.module >= 0 || f.action >= 0) && f.when != GameEvent::Message)
        Fail(where, rule, "\"module\" and \"action\" only filter \"when\": \"message\"");
      // 8193 is one more than the largest body the game server accepts in a frame, and 65535 is
      // the most a two-byte length can state.
      f.length = int(Int(r, "length", 9000, 8193, 65535, where, rule));
      f.at = int(Int(r, "at", 1, 1, 65535, where, rule));
      f.pause_ms = int(Int(r, "pause_ms", 50, 0, 60000, where, rule));
      f.times = Int(r, "times", -1, 1, INT64_MAX, where, rule);
      out.game.push_back(f);
    }
  }
  return out;
}

FaultSet LoadFaultsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  json doc;
  try {
    doc = json::parse(ss.str());
  } catch (const json::parse_error& e) {
    throw std::runtime_error(path + ": not JSON at byte " + std::to_string(e.byte) + ": " + e.what());
  }
  return ParseFaults(doc, path);
}

// The new rules bring their own counts; whatever was left of the old ones is dropped.
void Faults::Replace(FaultSet set) {
  std::lock_guard lock(mu_);
  set_ = std::move(set);
}

std::optional<HttpFault> Faults::TakeHttp(const std::string& path) {
  // Decided before the lock is taken. The prefix includes the final slash, so "/control" alone is
  // matched like other paths.
  if (path.rfind("/control/", 0) == 0) return std::nullopt;
  std::lock_guard lock(mu_);
  for (HttpFault& f : set_.http) {
    if (f.times == 0 || !GlobMatch(f.path, path)) continue;
    // An unlimited rule stays at -1. The returned copy carries the count after this use: a rule
    // with times 1 comes back with 0 and is passed over from then on, so the next request can
    // reach a later rule.
    if (f.times > 0) --f.times;
    return f;
  }
  return std::nullopt;
}

std::optional<GameFault> Faults::TakeGame(GameEvent when, int module, int action) {
  std::lock_guard lock(mu_);
  for (GameFault& f : set_.game) {
    if (f.times == 0 || f.when != when) continue;
    if (f.module >= 0 && f.module != module) continue;
    if (f.action >= 0 && f.action != action) continue;
    if (f.times > 0) --f.times;
    return f;
  }
  return std::nullopt;
}

json Faults::Describe() const {
  std::lock_guard lock(mu_);
  json http = json::array(), game = json::array();
  // Fields at their defaults are left out, and a used-up rule stays in the list with times 0.
  for (const HttpFault& f : set_.http) {
    json r{{"path", f.path}};
    if (f.status) r["status"] = f.status;
    if (f.delay_ms) r["delay_ms"] = f.delay_ms;
    if (!f.flip.empty()) r["flip"] = f.flip;
    if (f.replace) r["replace"] = *f.replace;
    if (f.reset_after >= 0) r["reset_after"] = f.reset_after;
    if (f.times >= 0) r["times"] = f.times;
    http.push_back(std::move(r));
  }
  for (const GameFault& f : set_.game) {
    json r{{"when", NameOf(kEvents, f.when)}, {"op", NameOf(kOps, f.op)}};
    if (f.module >= 0) r["module"] = f.module;
    if (f.action >= 0) r["action"] = f.action;
    // Only the fields this op uses are shown, even if the rule set others.
    if (f.op == GameOp::Oversized) r["length"] = f.length;
    if (f.op == GameOp::Split) {
      r["at"] = f.at;
      r["pause_ms"] = f.pause_ms;
    }
    if (f.times >= 0) r["times"] = f.times;
    game.push_back(std::move(r));
  }
  return json{{"http", http}, {"game", game}};
}

}  // namespace lt::devserver
