// The dev server's fault rules: what goes wrong, for which requests or game sessions, and how
// many more times. Read from the JSON faults file (format in docs/devserver.md) or replaced
// through the control endpoint.
//
// Invariants:
// - A rule whose `times` is set applies exactly that many times in total, across all threads,
//   then never again; a rule without `times` applies every time. Taking a rule (TakeHttp,
//   TakeGame) and counting it down happen under one lock, so two concurrent requests never
//   both take the last application.
// - For one request or event at most one rule applies: the first, in file order, that matches
//   and has applications left.
// - Paths under /control/ are never faulted (the tests and tools must always reach it).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lt::devserver {

struct HttpFault {
  std::string path = "*";              // glob over the decoded path, '*' also crosses '/'
  int status = 0;                      // 0: keep the normal status
  int delay_ms = 0;                    // wait before answering
  std::vector<uint64_t> flip;          // body offsets whose byte is XOR-ed with 0xFF
  std::optional<std::string> replace;  // the whole body replaced by this text
  int64_t reset_after = -1;            // >= 0: the connection is cut after this many body bytes
  int64_t times = -1;                  // applications left; -1 means unlimited
};

enum class GameEvent { Connect, Login, Message };
enum class GameOp { Drop, Silent, Oversized, Split };

struct GameFault {
  GameEvent when = GameEvent::Connect;
  GameOp op = GameOp::Drop;
  int module = -1;    // Message only: -1 matches any module
  int action = -1;    // Message only: -1 matches any action
  int length = 9000;  // Oversized: the declared body length
  int at = 1;         // Split: bytes in the first write
  int pause_ms = 50;  // Split: pause between the two writes
  int64_t times = -1;
};

struct FaultSet {
  std::vector<HttpFault> http;
  std::vector<GameFault> game;
};
// Parses one rule set; throws std::runtime_error naming `where` (a file name or "control") and
// the offending rule and field.
FaultSet ParseFaults(const nlohmann::json& doc, const std::string& where);
FaultSet LoadFaultsFile(const std::string& path);

class Faults {
 public:
  void Replace(FaultSet set);
  // The rule for `path` (decoded, no query), counted down; nullopt when none applies.
  std::optional<HttpFault> TakeHttp(const std::string& path);
  std::optional<GameFault> TakeGame(GameEvent when, int module = -1, int action = -1);
  // The current rules with their remaining counts, in the file format.
  nlohmann::json Describe() const;

 private:
  mutable std::mutex mu_;
  FaultSet set_;
};

bool GlobMatch(const std::string& pattern, const std::string& text);

}  // namespace lt::devserver
