// Step reports and the login request against a collector and an account service on loopback,
// with the boot object on the logic object, the preferences store in a temporary folder and
// the scripts as the callers and the called.
#include "host/boot/step_report.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <compare>
#include <mutex>
#include <set>
#include <thread>

#include "engine/io/prefs.h"
#include "engine/web/web_request.h"
#include "host/boot/bootstrap.h"
#include "host/boot/game_global.h"
#include "host/boot/register_boot.h"
#include "host/log/log_center.h"
#include "host/script/helper.h"
#include "host/sdk/sdk_services.h"
#include "host/script/register_script.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/sdk.h"
#include "tests/host/script/script_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/closed_port.h"
#include "tests/support/loopback_http.h"

namespace lt::test {
namespace {

// What the collector received of one report (httplib hands the query values decoded).
struct Report {
  std::string uuid, step, desc, channelID;
  // The defaulted comparison gives equality and a field-by-field order, which lets reports be kept
  // in a std::set and compared whatever order they arrived in.
  auto operator<=>(const Report&) const = default;
};

// Requests cross real sockets: the server's handlers run on its own threads and write the members
// guarded by mu_, while the test thread steps frames. Each test gets its own preferences store, so
// the stored "Step" value starts out unset.
class StepReportTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterScriptHost();
    RegisterBootHost();
    PlayerPrefs::Open((dir_ / "prefs.db").string());
    // The id is cached in a static, so it is cleared here and in TearDown to keep one test's id
    // from reaching the next.
    SDK::uuid_.clear();
    saved_report_ = GameGlobal::url_report();
    saved_uid_ = GameLuaAPI::Uid;
    // A marker value: a login that fails must leave it in place, and only a successful one may
    // replace it.
    GameLuaAPI::Uid = "before";

    server_.Get("/collector/StepRecord", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> lock(mu_);
      reports_.push_back({q.get_param_value("uuid"), q.get_param_value("step"), q.get_param_value("desc"),
                          q.get_param_value("channelID")});
      // The number of parameters is kept as well, since reading four known names would not reveal
      // a fifth.
      paramCounts_.push_back(q.params.size());
      r.set_content("ok", "text/plain");
    });
    server_.Get("/login", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> lock(mu_);
      loginParams_ = {q.get_param_value("user"), q.get_param_value("token")};
      r.set_content(answer_, "application/json");
    });
    server_.Get("/gone", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("gone", "text/plain");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    // The routes are registered before the server starts, and the port is known only afterwards,
    // so the report address is set last.
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
    // Only the base address is configured; the report code appends /collector/StepRecord and the
    // query to it.
    GameGlobal::set_url_report(Url(""));

    Script("HelperL.lua", R"(
      HelperL = { succeeded = 0, codes = {} }
      function HelperL.TarnwickLoginSucceed(...) HelperL.succeeded = HelperL.succeeded + 1; HelperL.nargs = select('#', ...) end
      function HelperL.TarnwickResultCode(t) HelperL.codes[#HelperL.codes + 1] = t end
    )");
    Lua();
    Run("require 'HelperL'");
    boot_ = Boot();
  }

  void TearDown() override {
    // Takes away the bridge's route to the boot object, which RegisterBootHost installed, before
    // that object is destroyed.
    Service<StepReports>::Provide(nullptr);
    Helper::mainLogicObj = Handle<GameObject>();
    logic_.reset();
    ScriptFixture::TearDown();
    LogCenter::Release();
    // The handlers use this fixture's members, so the server has to stop before those are
    // destroyed.
    http_.Stop();
    PlayerPrefs::Close();
    SDK::uuid_.clear();
    GameGlobal::set_url_report(saved_report_);
    GameLuaAPI::Uid = saved_uid_;
  }

  // The boot object on the logic object, kept from starting (its creation step belongs to the
  // boot tests); a disabled behaviour still runs its frame tasks.
  Bootstrap* Boot() {
    // Calling this a second time plays a restart of the same installation: the old boot object
    // goes, but the preferences store and its "Step" value remain.
    if (logic_) lt::DestroyImmediate(logic_.get());
    logic_ = GameObject::Create("GameLogic");
    Helper::mainLogicObj = logic_;
    auto* b = logic_->AddComponent<Bootstrap>();
    b->set_enabled(false);
    return b;
  }

  // Steps frames until the boot object's tasks have all ended.
  void StepUntilIdle() {
    // Frames are simulated but the answers arrive in real time, so each round sleeps 1 ms. The cap
    // of 3000 rounds turns a request that never ends into a failed assertion instead of a hang.
    for (int i = 0; i < 3000 && boot_->tasks().count() > 0; ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(boot_->tasks().count(), 0u);
  }

  // Returns a copy taken under the lock. A set hides duplicates, so tests that care about repeated
  // sends also check ReportCount() or the number of tasks.
  std::set<Report> Reports() {
    std::lock_guard<std::mutex> lock(mu_);
    return {reports_.begin(), reports_.end()};
  }
  size_t ReportCount() {
    std::lock_guard<std::mutex> lock(mu_);
    return reports_.size();
  }
  // Takes the id and the channel from the running host, so only the step and its description vary
  // between expectations.
  Report Expected(const std::string& step, const std::string& desc) {
    return {SDK::UUID(), step, desc, std::to_string(GameLuaAPI::ChannelID())};
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Locked because the login handler reads the answer on a server thread.
  void SetAnswer(const std::string& a) {
    std::lock_guard<std::mutex> lock(mu_);
    answer_ = a;
  }
  bool LoggedAsError(const std::string& part) const {
    return std::any_of(logs_.begin(), logs_.end(), [&](const LogLine& l) {
      return l.type == LogType::Error && l.text.find(part) != std::string::npos;
    });
  }

  lt::test::LoopbackHttpServer http_;
  // A reference into http_, so it must stay declared after it: members are initialised in
  // declaration order.
  httplib::Server& server_ = http_.server();
  int port_ = 0;
  std::mutex mu_;
  std::vector<Report> reports_;
  std::vector<size_t> paramCounts_;
  std::pair<std::string, std::string> loginParams_;
  std::string answer_;
  Handle<GameObject> logic_;
  Bootstrap* boot_ = nullptr;
  std::string saved_report_, saved_uid_;
};

TEST_F(StepReportTest, AddressCarriesTheQueryInOrderWithDescEscaped) {
  const std::string uuid = SDK::UUID();
  ASSERT_EQ(uuid.size(), 32u);
  // A space must become %20 and not a plus sign, and the four parameters keep this fixed order.
  EXPECT_EQ(StepReportUrl(2, "create lua state ok"),
            Url("/collector/StepRecord?uuid=" + uuid + "&step=2&desc=create%20lua%20state%20ok&channelID=809"));
  // Spaces, Chinese text and the query's own separators are escaped; unreserved marks are not.
  EXPECT_EQ(StepReportUrl(12, "登录 a&b=c+d/e?-._~"),
            Url("/collector/StepRecord?uuid=" + uuid +
                "&step=12&desc=%E7%99%BB%E5%BD%95%20a%26b%3Dc%2Bd%2Fe%3F-._~&channelID=809"));
  // A negative step is written as it is, and an empty description still leaves "desc=" in the
  // query, so the parameter count does not change.
  EXPECT_EQ(StepReportUrl(-3, ""), Url("/collector/StepRecord?uuid=" + uuid + "&step=-3&desc=&channelID=809"));
}

TEST_F(StepReportTest, FreshInstallationReportsEachStepOnceAcrossStarts) {
  ReportStep(*boot_, 2, "create lua state ok");
  ReportStep(*boot_, 3, "hot update ok");
  ReportStep(*boot_, 4, "run main.lua ok");
  // No frame has run since the calls, so this shows that the step is stored when the request is
  // started and not when it succeeds.
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 4) << "stored before the requests are answered";
  StepUntilIdle();
  EXPECT_EQ(Reports(), (std::set<Report>{Expected("2", "create lua state ok"), Expected("3", "hot update ok"),
                                         Expected("4", "run main.lua ok")}));
  for (size_t n : paramCounts_) EXPECT_EQ(n, 4u) << "uuid, step, desc, channelID and nothing else";

  // The next start of the same installation: the same steps start no request at all.
  boot_ = Boot();
  ReportStep(*boot_, 2, "create lua state ok");
  ReportStep(*boot_, 3, "hot update ok");
  ReportStep(*boot_, 4, "run main.lua ok");
  // The stored step is 4, so 2, 3 and 4 are turned away before a task is created; no waiting is
  // needed to know that nothing was sent.
  EXPECT_EQ(boot_->tasks().count(), 0u);
  EXPECT_EQ(ReportCount(), 3u);
}

TEST_F(StepReportTest, ALaterStepFirstDropsTheEarlierOnes) {
  // Storing 5 first makes it the bar: 4 is below it and the second 5 only equals it, so just one
  // task is started.
  ReportStep(*boot_, 5, "user loin ok");
  ReportStep(*boot_, 4, "run main.lua ok");
  ReportStep(*boot_, 5, "user loin ok");
  EXPECT_EQ(boot_->tasks().count(), 1u);
  StepUntilIdle();
  EXPECT_EQ(Reports(), (std::set<Report>{Expected("5", "user loin ok")}));
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 5);
}

TEST_F(StepReportTest, EscapedDescriptionArrivesIntact) {
  // Left unescaped, the "&" would cut the value short and the "%" would be read as the start of an
  // escape, so this text shows that encoding and decoding match.
  const std::string desc = "进入 游戏 100% & done";
  ReportStep(*boot_, 7, desc);
  StepUntilIdle();
  EXPECT_EQ(Reports(), (std::set<Report>{Expected("7", desc)}));
}

TEST_F(StepReportTest, FailedReportIsStillNeverSentAgain) {
  // The path becomes /nowhere/collector/StepRecord, for which the server has no route.
  GameGlobal::set_url_report(Url("/nowhere"));  // the collector answers 404
  ReportStep(*boot_, 3, "hot update ok");
  StepUntilIdle();
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 3);
  GameGlobal::set_url_report(Url(""));
  // The collector can be reached again, but step 3 was stored on the first attempt, so no second
  // request starts.
  ReportStep(*boot_, 3, "hot update ok");
  EXPECT_EQ(boot_->tasks().count(), 0u);
  EXPECT_FALSE(LoggedAsError("hot update ok")) << "report failures are not looked at";
}

TEST_F(StepReportTest, WithoutAPreferencesStoreNothingIsSent) {
  SDK::UUID();  // the id itself is not the point here
  PlayerPrefs::Close();
  // Without the store the step could not be remembered as reported, so the call logs an error and
  // starts no task.
  ReportStep(*boot_, 2, "create lua state ok");
  EXPECT_EQ(boot_->tasks().count(), 0u);
  EXPECT_TRUE(LoggedAsError("ReportStep 2: not reported"));
  PlayerPrefs::Open((dir_ / "prefs.db").string());
}

TEST_F(StepReportTest, ScriptsAndTheSdkBridgeReachTheBootObject) {
  RegisterBootHost();  // wires the bridge's step reports (the tear-down takes them away)
  // Two ways in, one through the SDK bridge and one from a script, share the same boot object and
  // the same stored step. They are called in rising order because a lower step after 6 would be
  // dropped.
  SDK::ReportStep(1, "sdk start ok");
  Run("Helper.ReportStep(6, '脚本 step')");
  StepUntilIdle();
  EXPECT_EQ(Reports(), (std::set<Report>{Expected("1", "sdk start ok"), Expected("6", "脚本 step")}));

  // Without a boot object the bridge's report is dropped with a warning, the script's is an error.
  Helper::mainLogicObj = Handle<GameObject>();
  SDK::ReportStep(7, "later");
  EXPECT_TRUE(LoggedContaining("ReportStep 7: the boot object does not exist"));
  EXPECT_THROW(Run("Helper.ReportStep(8, 'x')"), LuaError);
  // Neither the dropped 7 nor the failing 8 was stored, so both could still be reported once a
  // boot object exists.
  EXPECT_EQ(PlayerPrefs::GetInt("Step"), 6);
}

// One login answer and what the scripts and the host make of it.
struct LoginCase {
  const char* name;
  std::string answer;
  int succeeded;           // calls of HelperL.TarnwickLoginSucceed
  std::string resultCode;  // the one text given to HelperL.TarnwickResultCode, or empty for none
  std::string uid;         // GameLuaAPI.Uid afterwards
  std::string error;       // part of the error line, or empty for none
};

// Sends each answer through the whole path from a script call to the script callbacks, and checks
// the callbacks, the stored uid, the step report and the log together, so that a partial success
// shows up.
TEST_F(StepReportTest, LoginAnswersFromScripts) {
  // Success takes an integer retCode of 1 and a string uid. The near misses are chosen to look
  // like 1 after a careless conversion: 1.5 truncates to 1, and 4294967297 is 2^32 + 1, which
  // wraps to 1 in 32 bits. In the ill-formed text the bytes FF and FE each become the replacement
  // character EF BF BD. The literal is split before "b" because a hex escape would take that
  // letter as another digit.
  const std::vector<LoginCase> cases = {
      {"success", R"({"retCode":1,"data":{"uid":"u-42","nick":"名字"}})", 1, "", "u-42", ""},
      {"refused", R"({"retCode":0,"msg":"密码错误"})", 0, R"({"retCode":0,"msg":"密码错误"})", "before", ""},
      {"other code, text as it came", "{ \"retCode\" : 7 , \"x\":[1,2] }\n", 0, "{ \"retCode\" : 7 , \"x\":[1,2] }\n",
       "before", ""},
      {"ill-formed UTF-8 repaired",
       "{\"retCode\":2,\"m\":\"a\xff\xfe"
       "b\"}",
       0,
       "{\"retCode\":2,\"m\":\"a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b\"}",
       "before", ""},
      {"not JSON", "<html>502</html>", 0, "", "before", "SendHttp: the answer is not a JSON object"},
      {"not an object", "[1]", 0, "", "before", "SendHttp: the answer is not a JSON object"},
      {"no retCode", R"({"code":1})", 0, "", "before", "\"retCode\" is not an integer"},
      {"retCode a string", R"({"retCode":"1"})", 0, "", "before", "\"retCode\" is not an integer"},
      {"retCode a fraction", R"({"retCode":1.5})", 0, "", "before", "\"retCode\" is not an integer"},
      {"retCode too large", R"({"retCode":4294967297})", 0, "", "before", "\"retCode\" is not an integer"},
      {"success without data", R"({"retCode":1})", 0, "", "before", "\"data\" holds no string \"uid\""},
      {"uid a number", R"({"retCode":1,"data":{"uid":42}})", 0, "", "before", "\"data\" holds no string \"uid\""},
      {"data a string", R"({"retCode":1,"data":"u-42"})", 0, "", "before", "\"data\" holds no string \"uid\""},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Put back to 4 for each case: a success stores 5, which would block the report of a later
    // success, and a failure must leave 4.
    PlayerPrefs::SetInt("Step", 4);
    GameLuaAPI::Uid = "before";
    Run("HelperL.succeeded = 0; HelperL.codes = {}; HelperL.nargs = nil");
    // Cleared so that the error checks below see only the lines of this case.
    logs_.clear();
    SetAnswer(c.answer);
    // Reports from earlier cases stay in the list, so the check below uses the increase.
    const size_t reportsBefore = ReportCount();
    Run("Helper.SendHttp('" + Url("/login") + "', 'user=ann&token=s3cr3t')");
    StepUntilIdle();
    EXPECT_EQ(loginParams_, (std::pair<std::string, std::string>{"ann", "s3cr3t"}));
    EXPECT_EQ(Eval<int>("HelperL.succeeded"), c.succeeded);
    // nargs stays nil unless the callback ran, so it is read only after a success.
    if (c.succeeded) {
      EXPECT_EQ(Eval<int>("HelperL.nargs"), 0);
    }
    if (c.resultCode.empty()) {
      EXPECT_EQ(Eval<int>("#HelperL.codes"), 0);
    } else {
      EXPECT_EQ(Eval<int>("#HelperL.codes"), 1);
      EXPECT_EQ(Eval<std::string>("HelperL.codes[1]"), c.resultCode);
    }
    EXPECT_EQ(GameLuaAPI::Uid, c.uid);
    // Step 5 is reported exactly when the login succeeded.
    EXPECT_EQ(PlayerPrefs::GetInt("Step"), c.succeeded ? 5 : 4);
    EXPECT_EQ(ReportCount(), reportsBefore + (c.succeeded ? 1 : 0));
    if (c.error.empty()) {
      EXPECT_FALSE(std::any_of(logs_.begin(), logs_.end(), [](const LogLine& l) { return l.type == LogType::Error; }));
      // A refused answer is logged in the form given to the script, which for the ill-formed case
      // is the repaired text and not the raw bytes.
      EXPECT_TRUE(Logged(c.resultCode.empty() ? c.answer : c.resultCode, LogType::Log)) << "the answer is logged";
    } else {
      EXPECT_TRUE(LoggedAsError(c.error));
    }
    EXPECT_FALSE(LoggedContaining("s3cr3t")) << "the login address is never logged";
  }
  EXPECT_TRUE(Reports().count(Expected("5", "user loin ok")));
}

TEST_F(StepReportTest, LoginTransportFailuresAreOnlyLogged) {
  Run("Helper.SendHttp('" + Url("/gone") + "', 'token=s3cr3t')");
  StepUntilIdle();
  // An HTTP error status ends the login before the body is looked at, so the text "gone" causes no
  // complaint about JSON.
  EXPECT_TRUE(LoggedAsError("SendHttp: HTTP/1.1 404 Not Found"));

  // A port held bound and never listening: connecting is refused, and nobody can take it meanwhile.
  const lt::test::ClosedPort closed;
  logs_.clear();
  Run("Helper.SendHttp('http://127.0.0.1:" + std::to_string(closed.port()) + "/login', 'token=s3cr3t')");
  StepUntilIdle();
  // Only the prefix is checked, because the wording of a refused connection is not fixed by this
  // code.
  EXPECT_TRUE(LoggedAsError("SendHttp: "));

  // Adding both counters checks in one go that neither callback was called for either failure.
  EXPECT_EQ(Eval<int>("HelperL.succeeded + #HelperL.codes"), 0);
  EXPECT_EQ(GameLuaAPI::Uid, "before");
  EXPECT_FALSE(LoggedContaining("s3cr3t"));
}

TEST_F(StepReportTest, RequestsEndWithTheBootObject) {
  ReportStep(*boot_, 2, "create lua state ok");
  SendHttp(*boot_, Url("/login"), "user=ann");
  // Both requests are still pending, as no frame has run since they were started.
  EXPECT_EQ(boot_->tasks().count(), 2u);
  lt::DestroyImmediate(logic_.get());
  // The component went with its object, so the raw pointer is cleared to keep it from being used.
  boot_ = nullptr;
  EXPECT_EQ(WebSystem::Get().running(), 0u) << "the requests were taken off with their tasks";
  // Further frames must pass without a late answer reaching the destroyed boot object.
  Step(3);
}

}  // namespace
}  // namespace lt::test
