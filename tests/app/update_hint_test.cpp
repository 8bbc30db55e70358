// The hint for the person at the terminal when no version server answers: the real `lanthorn`
// against three endpoints that fail in three ways (a refusing port, the real dev server
// answering 404, a port that accepts and never answers), all on kernel-chosen loopback ports.
// The hint is printed on stderr once, however often the update goes round its endpoints; the
// loading texts and the retries stay as they are.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/app/update_fixture.h"

namespace lt::updtest {
namespace {

// A TCP socket on a kernel-chosen loopback port, held for the test: bound only (connecting is
// refused) or also listening (connecting succeeds, and nothing ever answers).
class LoopbackPort {
 public:
  explicit LoopbackPort(bool listening) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    if (listening && ::listen(fd_, 16) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackPort() { ::close(fd_); }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(UpdateTest, EveryVersionServerFailingPrintsOneHintNamingEachAddressAndWhy) {
  LoopbackPort refusing(false), silent(true);
  ASSERT_GT(refusing.port(), 0);
  ASSERT_GT(silent.port(), 0);
  DevServer server(www(), dir_);
  ASSERT_FALSE(server.url().empty());
  fs::create_directories(packaged());

  struct Endpoint {
    std::string url;
    const char* why;
  } endpoints[] = {
      {refusing.Url("/version.xml"), "connection refused"},
      {server.url() + "/nowhere/version.xml", "HTTP status 404"},
      {silent.Url("/version.xml"), "timed out"},
  };
  const fs::path err = dir_ / "stderr.txt";
  const std::string cmd = Bin("lanthorn") + " --packaged " + packaged().string() + " --persistent " +
                          persistent().string() + " --set url_ver=" + endpoints[0].url +
                          " --set url_ver2=" + endpoints[1].url + " --set url_ver3=" + endpoints[2].url +
                          " --set url_report=" + server.url() + " --set web_timeout_ms=400 --seconds 6";
  RunResult all = Shell("( " + cmd + " 2>" + err.string() + " )");
  const std::string stderrText = ReadAll(err);
  RunResult r{all.code, stderrText};
  EXPECT_TRUE(NoSanitizerReport(stderrText)) << stderrText;

  EXPECT_EQ(r.Count("no version server gave a manifest"), 1u) << stderrText;
  for (const Endpoint& e : endpoints)
    EXPECT_TRUE(r.Has("  " + e.url + ": " + e.why + "\n")) << e.url << "\n" << stderrText;
  EXPECT_TRUE(r.Has("--no-update")) << stderrText;
  EXPECT_TRUE(r.Has("url_ver, url_ver2 and url_ver3")) << stderrText;
  EXPECT_FALSE(r.Has(endpoints[0].url + "?t=: ")) << "addresses are shown as configured";

  // The update went on retrying behind its message box: the first endpoint was asked
  // again after the round that printed the hint.
  const std::string both = all.out + stderrText;
  RunResult logs{all.code, both};
  EXPECT_GE(logs.Count("获取 " + endpoints[0].url + "?t="), 2u) << both;
  EXPECT_TRUE(logs.Has("网络环境不佳，更新资源失败，请检查网络！")) << both;
}

}  // namespace
}  // namespace lt::updtest
