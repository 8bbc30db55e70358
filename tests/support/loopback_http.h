// A real HTTP server on loopback for tests that talk to one: a port the kernel picks on
// 127.0.0.1, served from a thread of its own, started with a bounded wait and stopped (once)
// before the test's state goes. Routes and settings go on server() before Start().
//
//   LoopbackHttpServer http_;
//   http_.server().Get("/x", handler);
//   ASSERT_TRUE(http_.Start());
//   ... http_.Url("/x") ...
//   http_.Stop();   // or left to the destructor
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

#include "tests/support/wait_until.h"

namespace lt::test {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() = default;
  ~LoopbackHttpServer() { Stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  httplib::Server& server() { return server_; }

  // Binds and serves; returns once the accept loop runs (stop() does nothing before that, so a
  // test must not end earlier).
  ::testing::AssertionResult Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return ::testing::AssertionFailure() << "the HTTP server could not bind a loopback port";
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!WaitUntil([this] { return server_.is_running(); }))
      return ::testing::AssertionFailure() << "the HTTP server did not start";
    return ::testing::AssertionSuccess();
  }

  // Ends the accept loop and joins its thread; nothing when not started or already stopped.
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url(std::string_view path) const { return Base() + std::string(path); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace lt::test
