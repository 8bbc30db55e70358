// The dev server's HTTP side on cpp-httplib: static files under one root directory, the
// collector endpoints, the control endpoints, and the HTTP fault rules applied to all but the
// control paths.
//
// Invariants:
// - A request never reads outside the root: a path with a ".." segment or a NUL is refused
//   with 403 before the file system is asked; the resolved file (symlinks followed) must lie
//   inside the canonical root, else 403; anything missing or not a regular file is 404. The
//   query string never takes part in the lookup.
// - Bodies are streamed from the file in chunks, so a large file never sits in memory; a
//   flip fault changes the bytes at its offsets as they pass, a reset fault stops the stream
//   after its count of body bytes and aborts the connection (the declared length stays the
//   full one, so the client sees a body cut short).
// - The collector log gets exactly one JSON line per collector request, written whole and
//   flushed under its lock before the answer goes out.
// - A delay fault waits on the server's stop signal, so stopping never waits for a delay.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lt::devserver {

class Faults;
class GameServer;

inline constexpr const char* kStepRecordPath = "/collector/StepRecord";
inline constexpr const char* kReportExPath = "/collector/reportex";

struct HttpOptions {
  std::optional<std::filesystem::path> root;  // none: every file request is 404
  std::FILE* collector_log = nullptr;         // none: collector requests are answered, not kept
};

class HttpServer {
 public:
  // `game` may be null (no game port: /control/game answers 404).
  HttpServer(HttpOptions options, Faults& faults, GameServer* game);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port), starts serving and returns the port. Throws
  // std::runtime_error when the port cannot be bound.
  int Start(int port);
  void Stop();  // idempotent

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  void HandleControl(const httplib::Request& req, httplib::Response& res);
  void LogCollector(const httplib::Request& req);
  bool Delay(int ms);  // false when the server is stopping

  HttpOptions options_;
  std::optional<std::filesystem::path> root_canon_;
  Faults& faults_;
  GameServer* game_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int listen_fd_ = -1;
  std::mutex log_mu_;
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
};

// Percent-decoding of one query or form component ('+' is a space); a '%' not followed by two
// hexadecimal digits stays as it is.
std::string DecodeComponent(const std::string& text);

}  // namespace lt::devserver
