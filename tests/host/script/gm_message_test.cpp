// GMMessage form posts from scripts against a loopback HTTP server: the body and headers sent,
// the shared "WWWTableTemp" result for success, HTTP errors and network errors, the header
// table's duplicate rule, and exception reports carrying the scripts' extra query text.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/io/prefs.h"
#include "host/log/log_reporter.h"
#include "host/script/gm_message.h"
#include "host/script/helper.h"
#include "host/script/helper_uuid.h"
#include "tests/host/script/helper_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/loopback_http.h"
#include "tests/support/service_stand_ins.h"
#include "tests/support/wait_until.h"

namespace lt::test {
namespace {

// Sends form posts and exception reports from Lua to an HTTP server inside the test process, then
// checks both what the server received and what the script got back. Server handlers record each
// request under a mutex, while the test steps the host until the Lua callback has added to
// results. Posts need Helper::mainLogicObj, and the header table is static, so both are set or
// cleared around each test. Handlers are registered before the server starts, and its port is
// known only afterwards.
class GMMessageTest : public HelperFixture {
 protected:
  void SetUp() override {
    HelperFixture::SetUp();
    server_.Post("/echo", [this](const httplib::Request& q, httplib::Response& r) {
      {
        // Handlers run off the test thread, so the records are locked; the inner block frees the
        // lock before the reply is built.
        std::lock_guard<std::mutex> lock(mu_);
        bodies_.push_back(q.body);
        types_.push_back(q.get_header_value("Content-Type"));
        // An absent header reads as an empty string, so a request with neither is stored as "|"
        // and one with both as "secret|two".
        tokens_.push_back(q.get_header_value("X-Token") + "|" + q.get_header_value("X-Other"));
      }
      r.set_content("got:" + q.body, "text/plain");
    });
    server_.Post("/fail", [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("boom", "text/plain");
    });
    server_.Get("/collector/reportex", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> lock(mu_);
      // The target keeps the query in its escaped form, which lets the report test compare the
      // exact text sent.
      reports_.push_back(q.target);
      r.set_content("ok", "text/plain");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
    logic_ = GameObject::Create("logic");
    Helper::mainLogicObj = logic_;
    // OnWeb copies the fields at once because every post fills the same WWWTableTemp, and the next
    // one would overwrite them. Form takes alternating names and values and adds them in order.
    Run(R"(
      results = {}
      function OnWeb(r)
        results[#results + 1] = { same = (r == WWWTableTemp), isDone = r.isDone, text = r.text, err = r.error }
      end
      function Form(...)
        local f = WWWForm.New()
        local a = {...}
        for i = 1, #a, 2 do f:AddField(a[i], a[i + 1]) end
        return f
      end
    )");
  }
  // Clears the static header table and logic object so neither leaks into the next test. The
  // server stops before the vectors and mutex its handlers use are destroyed.
  void TearDown() override {
    GMMessage::ClearHead();
    Helper::mainLogicObj.reset();
    http_.Stop();
    HelperFixture::TearDown();
  }
  // Requests finish on their own time, so this steps the host until the Lua condition holds. It
  // gives up after 3000 rounds, each sleeping at least a millisecond, and then fails showing the
  // condition.
  void StepUntil(const std::string& cond) {
    for (int i = 0; i < 3000 && !Eval<bool>(cond); ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(Eval<bool>(cond)) << cond;
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Q(const std::string& s) { return "'" + s + "'"; }
  // Refuses connections: held bound, never listening, for the whole run.
  static int DeadPort() {
    static ClosedPort port;
    return port.port();
  }

  // Must stay declared before server_, which is a reference initialised from it.
  LoopbackHttpServer http_;
  httplib::Server& server_ = http_.server();
  int port_ = 0;
  // Guards the four record vectors below, which handlers fill and tests read.
  std::mutex mu_;
  std::vector<std::string> bodies_, types_, tokens_, reports_;
  // Keeps the object at hand so a test can clear Helper::mainLogicObj and put it back.
  Handle<GameObject> logic_;
};

TEST_F(GMMessageTest, PostSendsTheFormAndFillsTheSharedTable) {
  Run("GMMessage.AddHead('X-Token', 'secret')");  // not sent by the plain post
  // Covers the escaping: "x y&z" must arrive as x%20y%26z, and the number 5 as plain text.
  Run("GMMessage.SendWWWPost(" + Q(Url("/echo")) + ", Form('a', '1', 'b', 'x y&z', 'n', 5), OnWeb)");
  StepUntil("#results == 1");
  EXPECT_TRUE(Eval<bool>("results[1].same and results[1].isDone"));
  EXPECT_EQ(Eval<std::string>("results[1].text"), "got:a=1&b=x%20y%26z&n=5");
  EXPECT_EQ(Eval<std::string>("results[1].err"), "");
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_EQ(types_.at(0), "application/x-www-form-urlencoded");
  // Both headers are absent although X-Token is in the table: only the Head variant sends it.
  EXPECT_EQ(tokens_.at(0), "|");
  EXPECT_TRUE(Logged("------兼容www用法-------got:a=1&b=x%20y%26z&n=5", LogType::Log));
}

TEST_F(GMMessageTest, PostHeadAddsEveryHeaderAndWritesNoLine) {
  Run("GMMessage.AddHead('X-Token', 'secret'); GMMessage.AddHead('X-Other', 'two')");
  Run("GMMessage.SendWWWPostHead(" + Q(Url("/echo")) + ", Form('k', 'v'), OnWeb)");
  StepUntil("#results == 1");
  EXPECT_EQ(Eval<std::string>("results[1].text"), "got:k=v");
  {
    std::lock_guard<std::mutex> lock(mu_);
    EXPECT_EQ(tokens_.at(0), "secret|two");
    EXPECT_EQ(types_.at(0), "application/x-www-form-urlencoded");
  }
  // The plain post logs its response under this text; the Head variant must stay silent.
  EXPECT_FALSE(LoggedContaining("兼容www用法"));
}

// On failure the text field holds "faild" and the status code, not the server's body "boom". With
// no response at all the code is 0.
TEST_F(GMMessageTest, FailuresReportTheCodeAndTheErrorText) {
  Run("GMMessage.SendWWWPost(" + Q(Url("/fail")) + ", Form('a', '1'), OnWeb)");
  StepUntil("#results == 1");
  EXPECT_FALSE(Eval<bool>("results[1].isDone"));
  EXPECT_EQ(Eval<std::string>("results[1].text"), "faild 500");
  EXPECT_NE(Eval<std::string>("results[1].err"), "");
  // Also passes nil for the form, which is accepted.
  Run("GMMessage.SendWWWPostHead('http://127.0.0.1:" + std::to_string(DeadPort()) + "/', nil, OnWeb)");
  StepUntil("#results == 2");
  EXPECT_FALSE(Eval<bool>("results[2].isDone"));
  EXPECT_EQ(Eval<std::string>("results[2].text"), "faild 0");
  EXPECT_NE(Eval<std::string>("results[2].err"), "");
}

TEST_F(GMMessageTest, WithoutACallbackTheTableIsStillFilled) {
  // Cleared first, so a table left from earlier cannot satisfy the wait.
  Run("WWWTableTemp = nil");
  Run("GMMessage.SendWWWPost(" + Q(Url("/echo")) + ", Form('q', 'z'))");
  // The type check comes first because indexing a nil WWWTableTemp would raise a script error.
  StepUntil("type(WWWTableTemp) == 'table' and WWWTableTemp.isDone == true");
  EXPECT_EQ(Eval<std::string>("WWWTableTemp.text"), "got:q=z");
  EXPECT_EQ(Eval<int>("#results"), 0);
}

// A repeated name raises an error and leaves the first value in place; only ClearHead makes the
// name usable again.
TEST_F(GMMessageTest, HeaderTableRefusesDuplicates) {
  Run("GMMessage.AddHead('X-Token', 'first')");
  EXPECT_NE(
      Try("GMMessage.AddHead('X-Token', 'second')").find("GMMessage.AddHead: header \"X-Token\" is already present"),
      std::string::npos);
  EXPECT_EQ(Try("GMMessage.AuthDic"), "{X-Token=first}");
  Run("GMMessage.ClearHead(); GMMessage.AddHead('X-Token', 'second')");
  EXPECT_EQ(Try("GMMessage.AuthDic"), "{X-Token=second}");
}

TEST_F(GMMessageTest, BadCallsAreScriptErrors) {
  // Without this object the call is refused with a script error, before any request is made.
  Helper::mainLogicObj.reset();
  EXPECT_NE(Try("GMMessage.SendWWWPost('http://x/', nil, OnWeb)")
                .find("GMMessage.SendWWWPost: Helper.mainLogicObj is not set"),
            std::string::npos);
  Helper::mainLogicObj = logic_;
  // A callback that is neither nil nor a function is refused at the call itself.
  EXPECT_NE(Try("GMMessage.SendWWWPost('http://x/', nil, 42)").find("not a function"), std::string::npos);
  // A header that cannot be sent ends the task with an error line; the callback is not called.
  Run("GMMessage.AddHead('Bad\\nName', 'v')");
  Run("GMMessage.SendWWWPostHead(" + Q(Url("/echo")) + ", nil, OnWeb)");
  Step(3);
  EXPECT_EQ(Eval<int>("#results"), 0);
  EXPECT_TRUE(LoggedContaining("ended with an error"));
}

TEST_F(GMMessageTest, ExceptionReportsCarryTheScriptsExtraText) {
  // The address and the id are stand-ins; the extra text is the script host's own.
  ReportSources sources;
  sources.base_url = [this] { return Url(""); };
  ScopedService<ReportAddress> address(&sources);
  PlayerPrefs::Close();
  const std::string uuid = "0123456789abcdef0123456789abcdef";
  sources.uuid = [uuid] { return uuid; };
  ScopedService<InstallationId> id(&sources);
  // The counter shows how often the script is asked: each report carries the next role number.
  Run("calls = 0; function Main_GetLogReportParam() calls = calls + 1 return '&role=' .. calls end");
  Run("rep = Helper.mainLogicObj:AddComponent('LogReporter'); Helper.logReporter = rep");
  // Three calls give one report: the second repeats the first message, and level 2 is not a
  // reported level.
  Run("rep:LogHandler('bad thing', 'at x', 0); rep:LogHandler('bad thing', 'at x', 0); rep:LogHandler('w', '', 2)");
  EXPECT_EQ(Eval<int>("rep.reportedCount"), 1);
  // Levels other than Error and Exception are not reported; each report asks the script again.
  Run("rep:LogHandler('other', '', 4)");
  // Waits for both requests to arrive. The lock is held only for the size check, since a handler
  // needs it to add its report while the host steps.
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (reports_.size() >= 2) break;
    }
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(reports_.size(), 2u);
  std::vector<std::string> got = reports_;
  std::sort(got.begin(), got.end());  // requests run side by side
  // Sorted, "Error" comes before "Exception", which matches the order of the role numbers.
  EXPECT_EQ(got[0], "/collector/reportex?uuid=" + uuid + "&type=Error&msg=bad%20thing&trace=at%20x&role=1");
  EXPECT_EQ(got[1], "/collector/reportex?uuid=" + uuid + "&type=Exception&msg=other&trace=&role=2");
}

}  // namespace
}  // namespace lt::test
