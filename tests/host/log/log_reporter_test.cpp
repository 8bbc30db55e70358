// The exception reporter against a loopback collector: one report per distinct (message,
// stack trace) pair, levels that are not reported, the query's order and escaping, and the
// sources that may be missing or failing.
#include "host/log/log_reporter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "tests/host/log/console_capture.h"
#include "tests/support/loopback_http.h"
#include "tests/support/service_stand_ins.h"
#include "tests/support/wait_until.h"

namespace lt {
namespace {

class LogReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/collector/reportex", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> lock(mu_);
      targets_.push_back(q.target);
      r.set_content("ok", "text/plain");
    });
    server_.set_keep_alive_max_count(1);
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
    world_ = std::make_unique<World>();
    LogReporter::RegisterType();
    sources_.base_url = [this] { return "http://127.0.0.1:" + std::to_string(port_); };
    sources_.uuid = [] { return std::string("0123456789abcdef0123456789abcdef"); };
    sources_.extra_param = [] { return std::string("&role=7"); };
    Service<ReportAddress>::Provide(&sources_);
    Service<InstallationId>::Provide(&sources_);
    Service<ReportParam>::Provide(&sources_);
    obj_ = GameObject::Create("boot");
    rep_ = obj_->AddComponent<LogReporter>();
  }
  void TearDown() override {
    Service<ReportAddress>::Provide(nullptr);
    Service<InstallationId>::Provide(nullptr);
    Service<ReportParam>::Provide(nullptr);
    obj_.reset();
    world_->Shutdown();
    world_.reset();
    http_.Stop();
  }
  // Steps frames until `n` reports arrived (or a generous bound), then a few more so that an
  // extra report would show.
  std::vector<std::string> Reports(size_t n) {
    for (int i = 0; i < 3000 && Count() < n; ++i) {
      world_->Step(1.0f / 30);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 5; ++i) world_->Step(1.0f / 30);
    std::lock_guard<std::mutex> lock(mu_);
    // Requests run side by side: compare in sorted order.
    std::vector<std::string> out = targets_;
    std::sort(out.begin(), out.end());
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu_);
    return targets_.size();
  }
  static std::string Query(const std::string& rest) {
    return "/collector/reportex?uuid=0123456789abcdef0123456789abcdef" + rest;
  }

  lt::test::LoopbackHttpServer http_;
  httplib::Server& server_ = http_.server();
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> targets_;
  std::unique_ptr<World> world_;
  Handle<GameObject> obj_;
  LogReporter* rep_ = nullptr;
  lt::test::ReportSources sources_;
};

TEST_F(LogReporterTest, EachPairIsReportedOnce) {
  rep_->LogHandler("boom", "at a", LogType::Error);
  rep_->LogHandler("boom", "at a", LogType::Error);
  rep_->LogHandler("boom", "at a", LogType::Exception);  // same pair, other level: still once
  rep_->LogHandler("boom", "at b", LogType::Error);      // another trace: reported again
  rep_->LogHandler("Boom", "at a", LogType::Error);      // ordinal comparison
  const auto got = Reports(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], Query("&type=Error&msg=Boom&trace=at%20a&role=7"));
  EXPECT_EQ(got[1], Query("&type=Error&msg=boom&trace=at%20a&role=7"));
  EXPECT_EQ(got[2], Query("&type=Error&msg=boom&trace=at%20b&role=7"));
  EXPECT_EQ(rep_->exception_items_.size(), 3u);
}

TEST_F(LogReporterTest, OtherLevelsSendNothingAndAreNotListed) {
  for (LogType t : {LogType::Warning, LogType::Log, LogType::Assert}) rep_->LogHandler("w", "", t);
  EXPECT_TRUE(rep_->exception_items_.empty());
  rep_->LogHandler("last", "", LogType::Exception);
  const auto got = Reports(1);
  ASSERT_EQ(got.size(), 1u);
  // The download path's form: Exception with an empty trace.
  EXPECT_EQ(got[0], Query("&type=Exception&msg=last&trace=&role=7"));
}

TEST_F(LogReporterTest, MessageAndTraceAreEscaped) {
  struct Case {
    std::string message, trace, query;
  } cases[] = {
      {"a b&c=d", "x\ny", "&msg=a%20b%26c%3Dd&trace=x%0Ay"},
      {"下载失败 file.ab", "", "&msg=%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5%20file.ab&trace="},
      {"100%+?#/", "~_-.", "&msg=100%25%2B%3F%23%2F&trace=~_-."},
      {"", "", "&msg=&trace="},
  };
  for (const Case& c : cases) rep_->LogHandler(c.message, c.trace, LogType::Error);
  const auto got = Reports(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(Query("&type=Error" + c.query + "&role=7"));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(LogReporterTest, MissingOrFailingSources) {
  // The extra text fails: the report goes without it.
  sources_.extra_param = []() -> std::string { throw std::runtime_error("script error"); };
  rep_->LogHandler("m1", "", LogType::Error);
  // No extra source and no id source: both read as empty.
  sources_.extra_param = nullptr;
  sources_.uuid = nullptr;
  rep_->LogHandler("m2", "", LogType::Error);
  auto got = Reports(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "/collector/reportex?uuid=&type=Error&msg=m2&trace=");
  EXPECT_EQ(got[1], Query("&type=Error&msg=m1&trace="));

  // No base address: nothing is sent, one warning line however many reports.
  testing::ConsoleCapture console;
  sources_.base_url = nullptr;
  rep_->LogHandler("m3", "", LogType::Error);
  rep_->LogHandler("m4", "", LogType::Error);
  got = Reports(2);  // nothing new was issued, so none can arrive
  EXPECT_EQ(got.size(), 2u);
  int warnings = 0;
  for (const auto& l : console.lines) warnings += l.text.find("no report address") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(rep_->exception_items_.size(), 4u);
}

TEST_F(LogReporterTest, PendingReportsEndWithTheComponent) {
  rep_->LogHandler("m", "", LogType::Error);
  DestroyImmediate(obj_.get());
  for (int i = 0; i < 5; ++i) world_->Step(1.0f / 30);  // no crash, no task left running
  SUCCEED();
}

}  // namespace
}  // namespace lt
