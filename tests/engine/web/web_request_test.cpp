// Web requests against a real HTTP server on loopback (cpp-httplib in a background thread) and
// real files. The test thread drives the requests the way the frame loop does: Poll, look,
// repeat; the loop bound is only a guard against hangs, never a timing assertion.
#include "engine/web/web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include "tests/support/closed_port.h"
#include "tests/support/loopback_http.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

using namespace std::chrono_literals;

// Holds server handlers back until the test lets them go.
struct Gate {
  // Guards `open`; `entered` is atomic, so the test thread can read it without taking the lock.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // Counts the handlers that have arrived and never goes down, so a test can wait until the server
  // is really holding its request.
  std::atomic<int> entered{0};

  void Open() {
    // The flag changes under the lock, so a handler about to sleep cannot miss the wake-up. Once
    // open, the gate stays open and later waits return at once.
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  void Wait() {
    // Counted before blocking; counting afterwards would tell the test nothing while the gate is
    // shut.
    ++entered;
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, 60s, [&] { return open; });  // bound: a failed test must not hang the server
  }
};

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  // The explicit length keeps the NULs inside the literal; without it the string would end at the
  // first one. The whole body is 256 + 7 = 263 bytes.
  return s + std::string("\0\0tail\0", 7);
}

// A port on loopback where nothing listens, held bound for the whole run so that nothing
// else can take it between the choice and the connection attempt.
int ClosedPort() {
  static test::ClosedPort port;
  return port.port();
}

// Polls before looking, because transfers make progress on this thread inside Poll. 60000 rounds
// with a 1 ms sleep give up after at least a minute.
bool PollUntil(const std::function<bool()>& cond) {
  for (int i = 0; i < 60000; ++i) {
    WebSystem::Get().Poll();
    if (cond()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

bool Finish(const Handle<WebRequest>& r) {
  return PollUntil([&] { return r->isDone(); });
}

constexpr size_t kBig = 1 << 20;  // the gated body: half before the gate, half after

// Runs a local server whose handlers work on other threads while the test thread polls. Handlers
// meet the test through the two gates and through the `seen` strings under their mutex. The
// WebSystem is shared between tests, so its settings are saved and its requests ended around each
// one.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WebSystem::Get().settings();
    svr_.set_keep_alive_max_count(1);  // no idle connections left holding server threads
    svr_.Get("/bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Reply", "yes");
      res.set_content(AllBytes(), "application/octet-stream");
    });
    // The path itself names the status to answer with: /status/404 gives a 404 with the text "body
    // of 404".
    svr_.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    svr_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("i"), "text/plain");
    });
    svr_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/bin"); });
    svr_.Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
      // Runs on a server thread, while the test reads the same strings later on its own.
      std::lock_guard<std::mutex> l(seenMu_);
      seenBody_ = req.body;
      seenType_ = req.get_header_value("Content-Type");
      seenToken_ = req.get_header_value("X-Token");
      res.set_content(req.body, "application/octet-stream");
    });
    svr_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      hang_.Wait();
      res.set_content("late", "text/plain");
    });
    svr_.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBig, "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // The first half goes out freely, and the second waits for the
                                 // test.
                                 if (offset >= kBig / 2) gated_.Wait();
                                 size_t n = std::min<size_t>(length, 64 * 1024);
                                 // A chunk may not cross the middle, so exactly 524288 bytes can
                                 // arrive before the gate: eight chunks of 64 KiB.
                                 if (offset < kBig / 2) n = std::min(n, kBig / 2 - offset);
                                 std::string chunk(n, 'g');
                                 return sink.write(chunk.data(), chunk.size());
                               });
    });
    svr_.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
      // Promises more than it sends, then drops the connection.
      res.set_content_provider(1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
        // Returning false makes the server give up, after 7 of the promised 1000 bytes.
        if (offset > 0) return false;
        return sink.write("partial", 7);
      });
    });
    svr_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // No length, no end (bounded only so that a failed test ends).
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'e');
        // Stops at 512 MiB, far above any limit the tests set.
        if (offset >= (size_t(512) << 20)) {
          sink.done();
          return true;
        }
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // Routes are registered before the server starts, and a failed start ends the setup here, so
    // the test body does not run.
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
  }

  void TearDown() override {
    // Both gates open first: a handler still waiting would block its server thread for up to 60 s
    // and hold up the stop below.
    hang_.Open();
    gated_.Open();
    WebSystem::Get().Shutdown();
    EXPECT_EQ(WebSystem::Get().running(), 0u);
    // settings() gives a reference to the shared settings, so this assignment puts back what the
    // test changed.
    WebSystem::Get().settings() = saved_;
    http_.Stop();
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  lt::test::LoopbackHttpServer http_;
  // Bound to the server inside `http_`, so it has to be declared after it; members are initialised
  // in declaration order.
  httplib::Server& svr_ = http_.server();
  int port_ = 0;
  WebSettings saved_;
  Gate hang_, gated_;
  std::mutex seenMu_;
  std::string seenBody_, seenType_, seenToken_;
};

TEST_F(WebRequestTest, GetKeepsBinaryBodyCodeAndHeaders) {
  auto r = WebRequest::Get(Url("/bin"));
  EXPECT_FALSE(r->isDone());
  r->Send();
  ASSERT_TRUE(Finish(r));
  EXPECT_FALSE(r->isNetworkError()) << r->error();
  EXPECT_FALSE(r->isHttpError());
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->data(), AllBytes());  // NUL bytes included
  EXPECT_EQ(r->text().size(), AllBytes().size());
  EXPECT_EQ(r->expectedBytes(), static_cast<int64_t>(AllBytes().size()));
  EXPECT_EQ(r->downloadProgress(), 1.0f);
  // The server sent "X-Reply": header names match in any case, and an absent header reads as
  // empty.
  EXPECT_EQ(r->GetResponseHeader("x-reply"), "yes");
  EXPECT_EQ(r->GetResponseHeader("X-Absent"), "");
  EXPECT_EQ(WebSystem::Get().running(), 0u);
}

TEST_F(WebRequestTest, RedirectGivesTheFinalResponse) {
  auto r = WebRequest::Get(Url("/redirect"));
  r->Send();
  ASSERT_TRUE(Finish(r));
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(r->data(), AllBytes());
  EXPECT_EQ(r->GetResponseHeader("X-Reply"), "yes");
  EXPECT_EQ(r->GetResponseHeader("Location"), "");  // the redirect's own headers are gone
}

TEST_F(WebRequestTest, StatusFromFourHundredIsAnHttpErrorWithItsBody) {
  // The 399 row sits just below the boundary: an unusual status under 400 is no error and leaves
  // the error text empty.
  struct Case {
    int code;
    bool httpError;
    const char* error;
  } cases[] = {{404, true, "HTTP/1.1 404 Not Found"},
               {500, true, "HTTP/1.1 500 Internal Server Error"},
               {204, false, ""},
               {399, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = WebRequest::Get(Url("/status/" + std::to_string(c.code)));
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_FALSE(r->isNetworkError()) << r->error();
    EXPECT_EQ(r->isHttpError(), c.httpError);
    EXPECT_EQ(r->responseCode(), c.code);
    EXPECT_EQ(r->error(), c.error);
    // A 204 response carries no body, so the text the handler set does not arrive.
    if (c.code != 204) {
      EXPECT_EQ(r->text(), "body of " + std::to_string(c.code));
    }
  }
}

TEST_F(WebRequestTest, NetworkFailuresAreNotHttpErrors) {
  // The three rows fail at different stages: while connecting, on the scheme, and on a URL whose
  // bracket never closes.
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {{"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"},
               {"unsupported scheme", "ftp://127.0.0.1/x"},
               {"malformed", "http://[::1/x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = WebRequest::Get(c.url);
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_FALSE(r->isHttpError());
    // No status line was ever received, so the code stays 0, and a non-zero code tells an HTTP
    // answer apart from a failure.
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_NE(r->error(), "");
  }
}

TEST_F(WebRequestTest, ConnectionDroppedMidBodyIsANetworkError) {
  auto r = WebRequest::Get(Url("/reset"));
  r->Send();
  ASSERT_TRUE(Finish(r));
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_FALSE(r->isHttpError());  // a 200 status arrived, but the body did not
  EXPECT_NE(r->error(), "");
}

TEST_F(WebRequestTest, PostFormEscapesFieldsAndSendsHeaders) {
  // The fields cover a space, the form's own separators, a character of three UTF-8 bytes and an
  // empty value.
  auto r = WebRequest::PostForm(Url("/post"), {{"name", "a b"}, {"sym", "&=+%"}, {"zh", "中"}, {"k y", ""}});
  r->SetRequestHeader("X-Token", "t1");
  r->SetRequestHeader("x-token", "t2");  // replaces, whatever the case
  r->Send();
  ASSERT_TRUE(Finish(r));
  ASSERT_EQ(r->responseCode(), 200) << r->error();
  EXPECT_EQ(r->method(), "POST");
  // The strings were written on a server thread, so they are read under the same lock.
  std::lock_guard<std::mutex> l(seenMu_);
  // Fields keep their order, a space becomes %20 and not a plus sign, and the empty value keeps
  // its equals sign.
  EXPECT_EQ(seenBody_, "name=a%20b&sym=%26%3D%2B%25&zh=%E4%B8%AD&k%20y=");
  EXPECT_EQ(seenType_, "application/x-www-form-urlencoded");
  EXPECT_EQ(seenToken_, "t2");
}

TEST_F(WebRequestTest, RawPostSendsBinaryBodyWithItsContentType) {
  std::string body = AllBytes();
  auto r = WebRequest::Post(Url("/post"), body, "application/x-protobuf");
  r->Send();
  ASSERT_TRUE(Finish(r));
  ASSERT_EQ(r->responseCode(), 200) << r->error();
  // The handler echoes the body, so this covers both directions, while the check on `seenBody_`
  // isolates the upload.
  EXPECT_EQ(r->data(), body);
  std::lock_guard<std::mutex> l(seenMu_);
  EXPECT_EQ(seenBody_, body);
  EXPECT_EQ(seenType_, "application/x-protobuf");
}

TEST_F(WebRequestTest, ProgressFollowsTheBodyWhileItArrives) {
  auto r = WebRequest::Get(Url("/gated"));
  EXPECT_EQ(r->downloadProgress(), 0.0f);
  r->Send();
  // The server holds the second half back until the gate opens.
  ASSERT_TRUE(PollUntil([&] { return r->downloadedBytes() >= kBig / 2 && r->expectedBytes() >= 0; }));
  // With the gate shut the request cannot finish, so the checks down to the opening do not race
  // with the server.
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(r->expectedBytes(), static_cast<int64_t>(kBig));
  EXPECT_GT(r->downloadProgress(), 0.0f);
  EXPECT_LT(r->downloadProgress(), 1.0f);
  // Exactly 524288 of 1048576 bytes can have arrived.
  EXPECT_FLOAT_EQ(r->downloadProgress(), 0.5f);
  gated_.Open();
  ASSERT_TRUE(Finish(r));
  EXPECT_EQ(r->responseCode(), 200) << r->error();
  EXPECT_EQ(r->downloadedBytes(), kBig);
  EXPECT_EQ(r->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
  namespace fs = std::filesystem;
  fs::path dir = test::MakeTempDir("lt_web");
  fs::create_directories(dir);
  // The name needs escaping in a URL: a bare # would start a fragment, and a bare % would read as
  // the start of an escape.
  fs::path file = dir / "a b#c%.bin";
  {
    // The inner scope closes the stream, so the bytes are in the file before the request reads it.
    std::ofstream out(file, std::ios::binary);
    out << AllBytes();
  }
  auto ok = WebRequest::Get("file://" + dir.string() + "/a%20b%23c%25.bin");
  auto missing = WebRequest::Get("file://" + dir.string() + "/missing.bin");
  ok->Send();
  missing->Send();
  ASSERT_TRUE(Finish(ok));
  ASSERT_TRUE(Finish(missing));

  EXPECT_FALSE(ok->isNetworkError()) << ok->error();
  EXPECT_FALSE(ok->isHttpError());
  // A file that was read reports 200, so callers can handle it like a web answer; a missing one
  // counts as a network error with code 0.
  EXPECT_EQ(ok->responseCode(), 200);
  EXPECT_EQ(ok->data(), AllBytes());

  EXPECT_TRUE(missing->isNetworkError());
  EXPECT_FALSE(missing->isHttpError());
  EXPECT_EQ(missing->responseCode(), 0);
  EXPECT_NE(missing->error(), "");
  fs::remove_all(dir);
}

TEST_F(WebRequestTest, AbortStopsARunningRequest) {
  auto r = WebRequest::Get(Url("/hang"));
  r->Send();
  // Waits until the server holds the request, so the abort hits a transfer that is under way.
  ASSERT_TRUE(PollUntil([&] { return hang_.entered > 0; }));
  EXPECT_EQ(WebSystem::Get().running(), 1u);
  r->Abort();
  // Abort takes effect within the call; no Poll comes between it and these checks.
  EXPECT_TRUE(r->isDone());
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_EQ(r->error(), "aborted");
  EXPECT_EQ(WebSystem::Get().running(), 0u);
  r->Send();  // a finished request is never sent again
  WebSystem::Get().Poll();
  EXPECT_EQ(WebSystem::Get().running(), 0u);
  EXPECT_EQ(r->error(), "aborted");
}

TEST_F(WebRequestTest, AbortBeforeSendMeansNeverSent) {
  auto r = WebRequest::Get(Url("/bin"));
  // Aborting finishes the request before it starts, so the Send that follows adds nothing to the
  // running count.
  r->Abort();
  r->Send();
  EXPECT_EQ(WebSystem::Get().running(), 0u);
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_EQ(r->error(), "aborted");
}

TEST_F(WebRequestTest, RunningRequestsMayBeDroppedOrDestroyed) {
  auto dropped = WebRequest::Get(Url("/hang"));
  auto destroyed = WebRequest::Get(Url("/hang"));
  auto other = WebRequest::Get(Url("/bin"));
  dropped->Send();
  destroyed->Send();
  // Both handlers have to be inside the gate before the requests are torn down, or one of them
  // might not have connected yet.
  ASSERT_TRUE(PollUntil([&] { return hang_.entered >= 2; }));
  EXPECT_EQ(WebSystem::Get().running(), 2u);

  dropped.reset();  // the last handle: the request is freed while its transfer runs
  EXPECT_EQ(WebSystem::Get().running(), 1u);
  DestroyImmediate(destroyed.raw());
  // The handle tests false once its object is destroyed, yet raw() still reaches it, so the final
  // state can be read.
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(destroyed.raw()->isNetworkError());
  EXPECT_EQ(destroyed.raw()->error(), "aborted");
  EXPECT_EQ(WebSystem::Get().running(), 0u);

  // The multi handle goes on working with what is left.
  other->Send();
  // Lets the two abandoned handlers end while the remaining request is served.
  hang_.Open();
  ASSERT_TRUE(Finish(other));
  EXPECT_EQ(other->data(), AllBytes());
  destroyed->Send();  // a destroyed request is not sent
  EXPECT_EQ(WebSystem::Get().running(), 0u);
}

TEST_F(WebRequestTest, ManyConcurrentRequestsAllFinishUnderTheConnectionCap) {
  WebSystem::Get().settings().maxConcurrent = 4;
  std::vector<Handle<WebRequest>> rs;
  for (int i = 0; i < 40; ++i) {
    rs.push_back(WebRequest::Get(Url("/echo?i=" + std::to_string(i))));
    rs.back()->Send();
  }
  // Requests waiting for a connection count as running too, so this is 40 although the cap is 4.
  EXPECT_EQ(WebSystem::Get().running(), 40u);
  ASSERT_TRUE(PollUntil([&] { return WebSystem::Get().running() == 0; }));
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rs[i]->isDone());
    EXPECT_EQ(rs[i]->responseCode(), 200) << rs[i]->error();
    // Every answer must carry its own index, which would expose bodies mixed up between transfers
    // that share connections or buffers.
    EXPECT_EQ(rs[i]->text(), std::to_string(i));
  }
}

TEST_F(WebRequestTest, TimeoutEndsARequestAsANetworkError) {
  // The handler holds on for up to 60 s, so a request that ends soon after 200 ms was ended by the
  // timeout.
  WebSystem::Get().settings().timeoutMs = 200;
  auto r = WebRequest::Get(Url("/hang"));
  r->Send();
  ASSERT_TRUE(Finish(r));
  EXPECT_TRUE(r->isNetworkError());
  EXPECT_NE(r->error().find("timed out"), std::string::npos) << r->error();
}

TEST_F(WebRequestTest, ShutdownAbortsEverything) {
  auto a = WebRequest::Get(Url("/hang"));
  auto b = WebRequest::Get(Url("/hang"));
  a->Send();
  b->Send();
  // One Poll gives the transfers a chance to start; unlike the abort test, this one does not wait
  // for the handlers, so shutdown has to cope with any stage.
  WebSystem::Get().Poll();
  WebSystem::Get().Shutdown();
  EXPECT_EQ(WebSystem::Get().running(), 0u);
  // The handles keep the requests reachable after shutdown, and both report the same error as a
  // direct Abort.
  for (auto* r : {a.raw(), b.raw()}) {
    EXPECT_TRUE(r->isNetworkError());
    EXPECT_EQ(r->error(), "aborted");
  }
}

TEST_F(WebRequestTest, RequestHeadersAreCheckedAndFixedOnceSent) {
  auto r = WebRequest::Get(Url("/bin"));
  // Three headers that cannot be written as one line: an empty name, a colon inside the name, and
  // a line break in the value that would begin another header.
  EXPECT_THROW(r->SetRequestHeader("", "v"), std::invalid_argument);
  EXPECT_THROW(r->SetRequestHeader("A:B", "v"), std::invalid_argument);
  EXPECT_THROW(r->SetRequestHeader("X", "v\r\nInjected: 1"), std::invalid_argument);
  r->Send();
  // A different exception type: the header itself is fine, but the request has already been sent.
  EXPECT_THROW(r->SetRequestHeader("X", "v"), std::logic_error);
  ASSERT_TRUE(Finish(r));
}

// A socket bound to a kernel-chosen loopback port that never listens: connecting is refused for
// as long as it is held, and nobody else can take the port meanwhile.
struct RefusingPort {
  int fd = -1;
  int port = 0;
  RefusingPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the kernel to choose a free one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure `port` stays 0, which the test checks before using it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The kernel's choice is read back from the socket and turned from network into host byte
    // order.
    port = ntohs(a.sin_port);
  }
  ~RefusingPort() { ::close(fd); }
};

// Runs each source of a body against a limit. The limit is inclusive: /bin is 263 bytes, so 263
// passes and 262 fails. The gated and endless rows could not finish by reading to the end, which
// shows that the transfer is cut short.
TEST_F(WebRequestTest, BodiesPastTheirLimitEndTheTransferEarly) {
  const test::TempDir dir("lt_web_limit");
  const std::string file = (dir / "body").string();
  { std::ofstream(file, std::ios::binary) << std::string(5000, 'f'); }
  struct Case {
    const char* label;
    std::string url;
    uint64_t limit;
    bool tooLong;
  } cases[] = {
      {"exactly the limit", Url("/bin"), AllBytes().size(), false},
      {"one byte over, length announced", Url("/bin"), AllBytes().size() - 1, true},
      // The gate holds the second half back: only an early end lets this request finish.
      {"announced far longer, held back", Url("/gated"), kBig / 4, true},
      {"no length, never ending", Url("/endless"), 100 * 1024, true},
      {"a local file", "file://" + file, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = WebRequest::Get(c.url);
    // Set before sending, so the limit is in place when the first bytes arrive.
    r->SetMaxBodyBytes(c.limit);
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(r->bodyTooLong(), c.tooLong) << r->error();
    EXPECT_EQ(r->isNetworkError(), c.tooLong) << r->error();
    // Holds for the failing rows too: bytes past the limit are not kept, even when a chunk
    // straddles it.
    EXPECT_LE(r->downloadedBytes(), c.limit) << "never held beyond the limit";
    if (c.tooLong) {
      // The detailed error may carry more text around the phrase, so it is searched; the plain
      // reason has to match in full.
      EXPECT_NE(r->error().find("body longer than " + std::to_string(c.limit) + " bytes"), std::string::npos)
          << r->error();
      EXPECT_EQ(r->failureReason(), "answer longer than " + std::to_string(c.limit) + " bytes");
    } else {
      // The row that passes fetches /bin, so its whole body is expected.
      EXPECT_EQ(r->data(), AllBytes());
    }
  }
  std::filesystem::remove(file);
}

TEST_F(WebRequestTest, FailureReasonsInPlainWords) {
  RefusingPort refusing;
  ASSERT_GT(refusing.port, 0);
  // Short, so that the hanging row ends quickly; the other rows are answered or refused locally
  // well before it.
  WebSystem::Get().settings().timeoutMs = 300;
  struct Case {
    const char* label;
    std::string url;
    // The full text expected from failureReason(), empty for success; it is compared exactly,
    // unlike the error text, which is only printed on a mismatch.
    std::string reason;
  } cases[] = {
      {"success", Url("/bin"), ""},
      {"refused", "http://127.0.0.1:" + std::to_string(refusing.port) + "/version.xml", "connection refused"},
      {"HTTP status", Url("/status/404"), "HTTP status 404"},
      {"timeout", Url("/hang"), "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = WebRequest::Get(c.url);
    EXPECT_EQ(r->failureReason(), "") << "nothing to say before it is done";
    r->Send();
    ASSERT_TRUE(Finish(r));
    EXPECT_EQ(r->failureReason(), c.reason) << r->error();
  }
  auto aborted = WebRequest::Get(Url("/hang"));
  aborted->Send();
  // Aborted straight after Send without a Poll, so the reason does not depend on the server having
  // seen the request.
  aborted->Abort();
  EXPECT_EQ(aborted->failureReason(), "aborted");
}

TEST(WebFormTest, EncodesEveryByteButTheUnreserved) {
  EXPECT_EQ(WebRequest::EscapeFormValue("AZaz09-._~"), "AZaz09-._~");
  // The length of 4 keeps the NUL in the input, which has to come out as %00 and not end the
  // value.
  EXPECT_EQ(WebRequest::EscapeFormValue(std::string(" \0/?", 4)), "%20%00%2F%3F");
  // No fields give an empty body, with no stray separator.
  EXPECT_EQ(WebRequest::EncodeForm({}), "");
  EXPECT_EQ(WebRequest::EncodeForm({{"a", "1"}, {"b", "2"}}), "a=1&b=2");
}

}  // namespace
}  // namespace lt
