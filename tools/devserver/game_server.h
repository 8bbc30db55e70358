// The dev server's game port: a TCP server on loopback speaking the client's frame format and
// scramble, a session per connection, a small login module of our own and the AI module.
// Module and action numbers and payload forms are listed in docs/devserver.md.
//
// Threads: one accept thread, one thread per session reading its socket, and callers of
// Control()/Sessions() (the HTTP control endpoint). Invariants:
// - Only a session's own thread closes its socket, under the session's send lock, and sets the
//   descriptor to -1; everyone else (drop, stop) only shuts it down under that lock, so no
//   thread ever acts on a descriptor that was closed and reused.
// - Every frame to a session is written whole under its send lock, so frames from concurrent
//   broadcasts never interleave; a split frame holds the lock across its pause.
// - Entity state (login, name, position) is guarded by the server lock; sockets are never
//   written while it is held, so a slow peer cannot stall the others' state changes.
// - A first login decides, in one critical section, which entities it hears of and which
//   sessions hear of it, so every pair of logged-in sessions is told of each other exactly once.
// - A client frame is unscrambled with the same one-byte constant the client used; a declared
//   length below the 7-byte header or above 8192 ends that session with an error line.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/devserver/faults.h"

namespace lt::devserver {

// Our login module's numbers (module id 4, MSG_MODULEID_LOGIN).
inline constexpr int kLoginModule = 4;
inline constexpr int kLoginAction = 1;   // client: name; server: "<uid> <name>" or "0 <reason>"
inline constexpr int kEchoAction = 2;    // the payload comes back unchanged
inline constexpr int kEnterAction = 3;   // server: "<uid> <name>" of another logged-in entity
inline constexpr int kLeaveAction = 4;   // server: "<uid>" of an entity whose session ended
inline constexpr int kNoticeAction = 5;  // server: a text sent through the control endpoint
inline constexpr int kAiModule = 24;     // MSG_MODULEID_AI
inline constexpr uint64_t kFirstEntityUid = 10001;
inline constexpr size_t kMaxNameBytes = 64;

class GameServer {
 public:
  // `game_log` (may be null) receives one JSON line per client frame; the caller keeps it open
  // until Stop() returned.
  GameServer(Faults& faults, uint8_t scramble, std::FILE* game_log);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and starts accepting; returns the port.
  // Throws std::runtime_error when the port cannot be bound.
  int Start(int port);
  // Stops accepting, ends every session and joins every thread. Idempotent.
  void Stop();

  // {"sessions": [{"session", "name", "uid", "logged_in", "silent", "x", "y", "z", "frames"}]}
  nlohmann::json Sessions() const;
  // One control command (docs/devserver.md); returns {"ok": true, "sessions": [ids]}. Throws
  // std::runtime_error for a malformed command.
  nlohmann::json Control(const nlohmann::json& cmd);

 private:
  struct Session;
  void AcceptLoop();
  void SessionLoop(std::shared_ptr<Session> s);
  void Reap(bool all);
  void HandleFrame(const std::shared_ptr<Session>& s, std::vector<uint8_t>& frame);
  void HandleLogin(const std::shared_ptr<Session>& s, const std::string& name);
  void HandleAi(const std::shared_ptr<Session>& s, int action, const std::string& payload, nlohmann::json& log);
  // Applies a fault op to one session (Drop/Silent/Oversized now; Split arms the next frame).
  void Apply(const std::shared_ptr<Session>& s, const GameFault& f);
  void SendFrame(const std::shared_ptr<Session>& s, int module, int action, const std::string& payload);
  void SendSplitNow(const std::shared_ptr<Session>& s, int module, int action, const std::string& payload, int at,
                    int pause_ms);
  void SendOversized(const std::shared_ptr<Session>& s, int length);
  void Shutdown(const std::shared_ptr<Session>& s);
  void Broadcast(const std::shared_ptr<Session>& from, int module, int action, const std::string& payload);
  std::vector<std::shared_ptr<Session>> Select(const nlohmann::json& cmd) const;
  void WriteLog(const nlohmann::json& line);

  Faults& faults_;
  const uint8_t scramble_;
  std::FILE* game_log_;
  std::mutex log_mu_;

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread accept_thread_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mu_;                             // sessions_, all_, entity state, next ids
  std::map<int, std::shared_ptr<Session>> sessions_;  // live sessions by id
  std::vector<std::shared_ptr<Session>> all_;         // every session whose thread is not joined
  int next_session_ = 1;
  uint64_t next_uid_ = kFirstEntityUid;
  int32_t next_serial_number_ = 1;  // SerialNumber of attacks, server-wide
};

}  // namespace lt::devserver
