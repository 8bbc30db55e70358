// A loopback TCP port that refuses connections for as long as the object lives: a socket
// bound to a kernel-chosen port and never listening. Keeping it bound is what makes it safe:
// a port found free, closed and handed out can be taken by another test or process before the
// connection attempt, which then reaches a stranger instead of being refused.
#pragma once

namespace lt::test {

class ClosedPort {
 public:
  // Throws std::runtime_error when no socket can be bound.
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  operator int() const { return port_; }  // NOLINT: used where a port number is expected

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace lt::test
