// The simulated activity's timing and rules file, and the simulated voice service's
// notification rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/simulated_activity.h"
#include "engine/platform/simulated_voice.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

// Runs one poll and flattens each delivered message to "object.method(text)", so a single vector
// comparison checks the target, the payload and the order. An empty result means that nothing was
// due in that poll.
std::vector<std::string> PollOnce(SimulatedActivity& a) {
  std::vector<std::string> got;
  a.Poll([&](const AndroidMessage& m) { got.push_back(m.object + "." + m.method + "(" + m.text + ")"); });
  return got;
}

TEST(SimulatedActivity, AfterCountsFramesThatPassBeforeDelivery) {
  SimulatedActivity a;
  // Reply takes the frames to wait, then the type, code and msg of the JSON it builds. The rule
  // for type 2 queues both replies with one call: "a" is due at the first poll, while "b" lets two
  // polls pass and comes with the third.
  a.OnMessage(2, {a.Reply(0, 2, 0, "a"), a.Reply(2, 2, 1, "b")});
  a.ReciveMessageFromVelt(2, "");
  a.ReciveMessageFromVelt(3, "");  // no rule
  EXPECT_EQ(PollOnce(a),
            (std::vector<std::string>{R"(SDKManager.recieveMessageFromAndroid({"type":2,"code":0,"msg":"a"}))"}));
  EXPECT_TRUE(PollOnce(a).empty());  // after = 2: the third poll
  EXPECT_EQ(PollOnce(a).size(), 1u);
  EXPECT_EQ(a.pending(), 0u);
  // Calls are logged whether or not a rule matches them, so type 3 is in the log although it
  // queued nothing.
  ASSERT_EQ(a.calls().size(), 2u);
  EXPECT_EQ(a.calls()[1].type, 3);
}

TEST(SimulatedActivity, MessagesQueuedDuringDeliveryWaitForTheNextPoll) {
  SimulatedActivity a;
  a.OnMessage(2, {a.Reply(0, 2, 0, "again")});
  // Send puts a message straight into the queue without a rule. It gives the poll below one
  // delivery to start from.
  a.Send(a.ToSdk(0, "OnSdkCallback", "first"));
  int delivered = 0;
  a.Poll([&](const AndroidMessage&) {
    ++delivered;
    // The rule's reply has a wait of 0, so it is due at once. If the running poll also delivered
    // it, this handler would call itself up again without end. It has to stay queued, which is why
    // one delivery and one pending message are expected.
    a.ReciveMessageFromVelt(2, "");  // a handler that calls back into the activity
  });
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(a.pending(), 1u);
}

TEST(SimulatedActivity, RulesFileWithArgumentsAndRawTexts) {
  SimulatedActivity a;
  // A "send" entry with a method but no object goes to "sdk_object", here Boot, and {arg} is
  // replaced by the argument of the call. Entries with a type or a raw "reply" go to SDKManager
  // whatever "sdk_object" says. The top-level "send" list is queued by the load itself, without
  // any call.
  a.LoadJson(R"({
    "sdk_object": "Boot", "device_token": "tok",
    "rules": [
      {"on": "SelectImage", "send": [{"method": "ImageHandle", "text": "{\"func\":\"{arg}\"}"}]},
      {"on": "message", "type": 9, "send": [{"type": "9", "code": 2.5}, {"reply": "not json"}]}
    ],
    "send": [{"after": 1, "object": "X", "method": "M", "text": "t"}]
  })",
             "test.json");
  EXPECT_EQ(a.sdkDoDeviceToken(), "tok");
  a.SelectImage("OnPick");
  a.ReciveMessageFromVelt(9, "{}");
  // The message from the top-level list was queued first but waits one frame, so it is missing
  // here and arrives with the second poll. The typed reply keeps its values as written, the string
  // "9" and the number 2.5, and an absent msg becomes an empty string.
  EXPECT_EQ(PollOnce(a),
            (std::vector<std::string>{R"(Boot.ImageHandle({"func":"OnPick"}))",
                                      R"(SDKManager.recieveMessageFromAndroid({"type":"9","code":2.5,"msg":""}))",
                                      "SDKManager.recieveMessageFromAndroid(not json)"}));
  EXPECT_EQ(PollOnce(a), (std::vector<std::string>{"X.M(t)"}));
}

// Each row pairs a faulty text with a part of the expected message. The path inside that message,
// such as rules[0].send[0].after, leads to the exact entry, counted from 0.
TEST(SimulatedActivity, BadRulesFilesNameTheFieldAndChangeNothing) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{", "bad.json: JSON"},
      {"[]", "bad.json: top level"},
      {R"({"rules": {}})", "bad.json: rules: expected an array"},
      {R"({"rules": [{"on": "Teleport"}]})", "rules[0].on: unknown call"},
      {R"({"rules": [{"on": "message", "type": "2"}]})", "rules[0].type: expected an integer"},
      {R"({"rules": [{"on": "message", "send": [{"after": -1, "type": 2}]}]})", "rules[0].send[0].after"},
      {R"({"send": [{"code": 0}]})", "send[0]: a message needs"},
      {R"({"send": [{"method": 5}]})", "send[0].method: expected a string"},
      {R"({"device_token": 1})", "device_token"},
  };
  for (const Case& c : cases) {
    // A new activity for each row, so that the checks for an empty queue and an empty token after
    // the catch speak about this text alone.
    SimulatedActivity a;
    try {
      a.LoadJson(c.text, "bad.json");
      // Reached only if the load did not throw. ADD_FAILURE records the fault without leaving the
      // loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(a.pending(), 0u);
    EXPECT_EQ(a.sdkDoDeviceToken(), "");
  }
  SimulatedActivity a;
  // A file that cannot be opened is reported with the same exception type as a file with bad
  // content, so one catch covers both.
  EXPECT_THROW(a.LoadFile("/no/such/file.json"), std::runtime_error);
}

TEST(VoiceEvent, AHandlerRemovedDuringDeliveryIsNotCalled) {
  VoiceEvent<int> e;
  std::vector<int> got;
  // Declared before the first handler because that lambda captures it by reference. The real id is
  // known only after the second Add, and it must be set before the first Emit.
  int second = 0;
  e.Add([&](int v) {
    got.push_back(v);
    e.Remove(second);
  });
  second = e.Add([&](int v) { got.push_back(-v); });
  // The first handler removes the second before its turn comes, so -1 is never pushed. The next
  // Emit removes the same id again, which must do nothing, and the result is 1, 2.
  e.Emit(1);
  e.Emit(2);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
}

// Starts each test with an initialised and authorised service and an empty folder for recordings.
// Both completion events are written to events_ as text, "rec code path" or "play code", so tests
// can compare the latest one.
class SimulatedVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lt::test::MakeTempDir("lanthorn-voice");
    std::filesystem::create_directories(dir_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // service that refused its setup.
    ASSERT_EQ(v_.Init("1", "me"), 0);
    ASSERT_EQ(v_.ApplyPTTAuthbuffer(GenAuthBuffer(1, "", "me", "")), 0);
    v_.OnRecordFileComplete.Add(
        [this](int c, const std::string& p) { events_.push_back("rec " + std::to_string(c) + " " + p); });
    v_.OnPlayFileComplete.Add([this](int c, const std::string&) { events_.push_back("play " + std::to_string(c)); });
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Moves the service's clock on: each poll counts as 33 ms, so 30 polls make 990 ms and 31 make
  // 1023 ms.
  void Polls(int n) {
    for (int i = 0; i < n; ++i) v_.Poll();
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }

  SimulatedVoiceService v_;
  std::filesystem::path dir_;
  std::vector<std::string> events_;
};

TEST_F(SimulatedVoiceTest, RecordingLengthDecidesTheCode) {
  ASSERT_EQ(v_.StartRecording(Path("short.silk")), 0);
  Polls(30);  // 990 ms
  v_.StopRecording();
  EXPECT_TRUE(events_.empty());  // never inside the call
  Polls(1);
  // 990 ms is too short: the code is 4103 and the file is not kept. One poll more, 1023 ms, is
  // accepted below, so the limit lies between the two.
  EXPECT_EQ(events_.back(), "rec 4103 " + Path("short.silk"));
  EXPECT_FALSE(std::filesystem::exists(Path("short.silk")));

  ASSERT_EQ(v_.StartRecording(Path("ok.silk")), 0);
  Polls(31);
  v_.StopRecording();
  Polls(1);
  EXPECT_EQ(events_.back(), "rec 0 " + Path("ok.silk"));
  EXPECT_EQ(v_.GetVoiceFileDuration(Path("ok.silk")), 1023);
  // A file that does not exist has the duration 0 instead of raising an error.
  EXPECT_EQ(v_.GetVoiceFileDuration(Path("missing.silk")), 0);

  // The maximum length ends a recording by itself.
  v_.SetMaxMessageLength(1000);
  ASSERT_EQ(v_.StartRecording(Path("long.silk")), 0);
  // 40 polls would be 1320 ms, but recording ends at the limit without a StopRecording call. The
  // stored length is exactly 1000 and not 1023, the first multiple of 33 past the limit.
  Polls(40);
  EXPECT_FALSE(v_.recording());
  EXPECT_EQ(v_.GetVoiceFileDuration(Path("long.silk")), 1000);
}

TEST_F(SimulatedVoiceTest, CallsBeforeInitAreRefused) {
  // The fixture's own service is already initialised, so this needs a separate one.
  SimulatedVoiceService fresh;
  EXPECT_EQ(fresh.StartRecording(Path("x.silk")), SimulatedVoiceService::kErrorNotInit);
  EXPECT_EQ(fresh.EnterRoom("r", 1, {}), SimulatedVoiceService::kErrorNotInit);
  // Leaving a room is refused for not being in one, even on a service without Init, so this code
  // differs from the two above.
  EXPECT_EQ(fresh.ExitRoom(), SimulatedVoiceService::kErrorNotInRoom);
}

TEST_F(SimulatedVoiceTest, PlayingAnotherFileStopsTheFirst) {
  v_.StartRecording(Path("a.silk"));
  Polls(40);
  v_.StopRecording();
  Polls(1);
  v_.PlayRecordedFile(Path("a.silk"));
  Polls(2);
  // Starting a play while one is running ends the running one with kPlayStopped, even for the same
  // file. Like the other notifications it is delivered by the next poll, not inside this call.
  v_.PlayRecordedFile(Path("a.silk"));
  Polls(1);
  EXPECT_EQ(events_.back(), "play " + std::to_string(SimulatedVoiceService::kPlayStopped));
  // 40 polls cover 1320 ms, as long as the recording was held, so the second play runs to its end
  // and reports 0.
  Polls(40);
  EXPECT_EQ(events_.back(), "play 0");
  // A file that cannot be played is reported through the same completion event, one poll later.
  v_.PlayRecordedFile(Path("not-a-recording"));
  Polls(1);
  EXPECT_EQ(events_.back(), "play " + std::to_string(SimulatedVoiceService::kErrorFile));
}

}  // namespace
}  // namespace lt
