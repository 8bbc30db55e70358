// The test-support helpers keep the promises the other tests rely on: a private folder that is
// gone afterwards, a port that refuses while it is held, a wait that ends either way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "tests/support/closed_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace lt::test {
namespace {

TEST(TempDirTest, IsPrivateAndRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    TempDir a("lanthorn-support"), b("lanthorn-support");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_directory(a.path()));
    std::filesystem::create_directories(a / "x" / "y");
    std::ofstream(a / "x" / "y" / "f") << "data";
    kept = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int err = rc == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

TEST(ClosedPortTest, RefusesWhileHeldAndIsNotHandedOutTwice) {
  ClosedPort a, b;
  EXPECT_GT(a.port(), 0);
  EXPECT_NE(a.port(), b.port());
  EXPECT_EQ(Connect(a), ECONNREFUSED);
  EXPECT_EQ(Connect(b.port()), ECONNREFUSED);
}

TEST(WaitUntilTest, EndsWhenTheConditionHoldsOrTheBoundPasses) {
  std::atomic<bool> flag{false};
  std::thread t([&] { flag = true; });
  EXPECT_TRUE(WaitUntil([&] { return flag.load(); }));
  t.join();
  EXPECT_FALSE(WaitUntil([] { return false; }, std::chrono::milliseconds(5)));
  EXPECT_TRUE(WaitUntil([] { return true; }, std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace lt::test
