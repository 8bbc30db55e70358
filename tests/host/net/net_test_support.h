// Test helpers for the game-server connection: a log capture that the receive thread may write
// into, a loopback test peer (listening socket on port 0 with an accept thread) that reads and
// unscrambles client frames and writes raw server bytes, and a condition wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "host/net/frame.h"

namespace lt::testing {

// Waits for `cond` (polled), up to a generous limit that only guards against a hung test.
inline bool WaitFor(const std::function<bool()>& cond, int limit_ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class LogCapture {
 public:
  LogCapture() {
    previous_ = Debug::SetConsoleSink([this](LogType t, std::string_view m) {
      std::lock_guard<std::mutex> lock(mu_);
      lines_.emplace_back(t, std::string(m));
    });
  }
  ~LogCapture() { Debug::SetConsoleSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<LogType, std::string>> Lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  bool Has(LogType t, std::string_view text) const {
    for (auto& [type, line] : Lines())
      if (type == t && line == text) return true;
    return false;
  }
  bool HasPrefix(LogType t, std::string_view prefix) const {
    for (auto& [type, line] : Lines())
      if (type == t && line.starts_with(prefix)) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<LogType, std::string>> lines_;
  ConsoleSink previous_;
};

// A one-connection-at-a-time server on loopback. Accept() waits (on the accept thread started
// by Listen) for the next client; the test then writes and reads on that client directly.
class TestPeer {
 public:
  // family AF_INET (127.0.0.1) or AF_INET6 (::1); false when the family is not available.
  bool Listen(int family = AF_INET) {
    listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_addr = in6addr_loopback;
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *a;
    }
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(listen_fd_, 4) != 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
      return false;
    }
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                               : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    StartAccept();
    return true;
  }
  ~TestPeer() {
    DropClient();
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
    if (accepted_ >= 0) ::close(accepted_);
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  int port() const { return port_; }

  // Takes the client accepted by the accept thread (waiting for it) and arms the next accept.
  bool Accept() {
    if (accept_thread_.joinable()) accept_thread_.join();
    DropClient();
    client_ = accepted_;
    accepted_ = -1;
    if (client_ < 0) return false;
    int one = 1;
    ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    StartAccept();
    return true;
  }

  void Write(const std::vector<uint8_t>& bytes) const { WriteRaw(bytes.data(), bytes.size()); }
  void WriteRaw(const uint8_t* p, size_t n) const {
    while (n > 0) {
      ssize_t w = ::send(client_, p, n, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      n -= static_cast<size_t>(w);
    }
  }
  // Writes one byte at a time with a short pause, so that the client's reads split the stream.
  void WriteByteByByte(const std::vector<uint8_t>& bytes) const {
    for (uint8_t b : bytes) {
      WriteRaw(&b, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  // Reads exactly n bytes; nullopt when the stream ends or nothing comes for a long time.
  std::optional<std::vector<uint8_t>> Read(size_t n) const {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      pollfd pfd{client_, POLLIN, 0};
      if (::poll(&pfd, 1, 10000) <= 0) return std::nullopt;
      ssize_t r = ::recv(client_, out.data() + got, n - got, 0);
      if (r <= 0) return std::nullopt;
      got += static_cast<size_t>(r);
    }
    return out;
  }
  // One client frame, unscrambled with `constant`: the whole frame, length prefix included.
  std::optional<std::vector<uint8_t>> ReadFrame(uint8_t constant) const {
    auto head = Read(2);
    if (!head) return std::nullopt;
    const size_t L = (*head)[0] | ((*head)[1] << 8);
    auto rest = Read(L);
    if (!rest) return std::nullopt;
    std::vector<uint8_t> frame = *head;
    frame.insert(frame.end(), rest->begin(), rest->end());
    net::Unscramble(frame, constant);
    return frame;
  }
  // True when the client has closed its side (a read sees the end of the stream).
  bool SeesEnd(int limit_ms = 10000) const {
    pollfd pfd{client_, POLLIN, 0};
    if (::poll(&pfd, 1, limit_ms) <= 0) return false;
    uint8_t b;
    return ::recv(client_, &b, 1, 0) <= 0;
  }
  // Closes the client with a reset instead of an orderly end of stream.
  void ResetClient() {
    linger l{1, 0};
    ::setsockopt(client_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    DropClient();
  }
  void DropClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  void StartAccept() {
    accept_thread_ = std::thread([this] { accepted_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC); });
  }

  int listen_fd_ = -1;
  int port_ = 0;
  int client_ = -1;
  int accepted_ = -1;  // written by the accept thread, read after joining it
  std::thread accept_thread_;
};

// A server frame: unsigned 16-bit little-endian length, then the body.
inline std::vector<uint8_t> ServerFrame(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> f{static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8)};
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// A body as the frame thread reads it: 3 unread bytes, module id, action id, payload.
inline std::vector<uint8_t> Body(int module, int action, const std::string& payload) {
  std::vector<uint8_t> b{0,
                         0,
                         0,
                         static_cast<uint8_t>(module),
                         static_cast<uint8_t>(module >> 8),
                         static_cast<uint8_t>(action),
                         static_cast<uint8_t>(action >> 8)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

}  // namespace lt::testing
