// The voice layer on the simulated voice service: rooms, the voice-message sending and
// playing sides, and the script functions they end in. Frames are Poll calls.
#include <filesystem>

#include "engine/core/settings.h"
#include "engine/platform/simulated_voice.h"
#include "host/sdk/sdk_voice.h"
#include "sdk_fixture.h"

namespace lt::test {
namespace {

constexpr const char* kAppId = "1400012345";
constexpr const char* kAppKey = "SecretKey0123456";

// Each test gets a fresh simulated service and a fresh SDKVoice. Nothing completes by itself: a
// test issues a request, then runs Frames so the result comes back through polling, and reads the
// effect from the log, from svc_ or from the Lua table `calls`.
class VoiceTest : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    Settings::Set("voice_app_id", kAppId);
    Settings::Set("voice_app_key", kAppKey);
    auto s = std::make_unique<SimulatedVoiceService>();
    svc_ = s.get();
    // The service gets the same id and key as the settings, so a test makes it refuse by changing
    // only one side.
    svc_->config().appId = kAppId;
    svc_->config().appKey = kAppKey;
    // The service is handed over here, so it has to be configured before this line or through svc_
    // afterwards.
    Voice::SetCurrentService(std::move(s));
    // The singleton outlives a test; dropping it makes the next V() start without the previous
    // test's rooms, paths or flags.
    SDKVoice::ResetInstance();
    AudioRecordDelegateImpl::sUid = 0;
    Run(R"(
      function Main_OnJoinVoiceRoomComplete() calls[#calls + 1] = 'joined' end
      function Main_OnQuitVoiceRoomComplete() calls[#calls + 1] = 'quit' end
      function Main_SendVoiceInfoEvent(s) calls[#calls + 1] = 'info ' .. s end
      function Main_OnPlayRecordFileComplete(c) calls[#calls + 1] = 'played ' .. c end
    )");
  }
  void TearDown() override {
    // Teardown runs opposite to SetUp: the bridge goes while its service is still installed, and
    // the Lua fixture goes last.
    SDKVoice::ResetInstance();
    Voice::SetCurrentService(nullptr);
    Settings::Set("voice_app_id", "");
    Settings::Set("voice_app_key", "");
    SdkFixture::TearDown();
  }
  SDKVoice& V() { return SDKVoice::GetInstance(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) V().RecivePoolRequst();
  }
  // Records for `frames` frames and runs the upload and conversion to their end.
  void Record(int frames) {
    // Completion of the upload and conversion needs the polls after the stop; reading `calls`
    // straight after SDKStopRecord would be too early.
    V().SDKStartRecord();
    Frames(frames);
    V().SDKStopRecord();
    Frames(5);
  }

  // Borrowed from the service given to Voice in SetUp; not to be used once TearDown has replaced
  // it.
  SimulatedVoiceService* svc_ = nullptr;
};

TEST_F(VoiceTest, InitialisesOnceAndNeverLogsTheKey) {
  V().isCanInit("role-1");
  V().isCanInit("role-2");
  EXPECT_TRUE(svc_->initialized());
  // The second call came with role-2, so role-1 here shows that it was ignored, as does the single
  // permission line below.
  EXPECT_EQ(svc_->open_id(), "role-1");
  EXPECT_EQ(svc_->max_message_ms(), 60000);
  EXPECT_EQ(std::count_if(logs_.begin(), logs_.end(),
                          [](const LogLine& l) { return l.text == "Check permission Code is 0"; }),
            1);
  EXPECT_EQ(V()._RoomtypeDic.at("流畅音质"), 1);
  EXPECT_EQ(V()._RoomtypeDic.at("高清音质"), 3);
  EXPECT_STREQ(V().supportLanguages[1][1], "cmn-Hans-CN");
  EXPECT_FALSE(LoggedContaining(kAppKey));
}

TEST_F(VoiceTest, InitFailureStopsInitialisation) {
  svc_->config().initCode = 7015;
  V().isCanInit("role-1");
  EXPECT_TRUE(Logged("Init Failed 7015", LogType::Log));
  EXPECT_FALSE(LoggedContaining("Check permission"));
}

TEST_F(VoiceTest, RoomsReachTheScripts) {
  V().isCanInit("role-1");
  V().SDKJoinNationalRoom("nation-1", 1);
  // Joining is asynchronous: the request alone leaves the room unentered until one poll delivers
  // the completion.
  EXPECT_FALSE(V().IsRoomEntered());
  Frames(1);
  EXPECT_TRUE(V().IsRoomEntered());
  EXPECT_EQ(svc_->room(), "nation-1");
  EXPECT_EQ(svc_->room_type(), 1);
  V().SDKOpenMic();
  V().SDKOpenSpeaker();
  EXPECT_TRUE(svc_->mic_enabled());
  EXPECT_TRUE(svc_->speaker_enabled());
  V().SDKCloseMic();
  EXPECT_FALSE(svc_->mic_enabled());
  V().SDKQuitNationalRoom("nation-1");
  Frames(1);
  EXPECT_FALSE(V().IsRoomEntered());
  EXPECT_EQ(Calls(), "joined\nquit");
  for (const char* line : {"加入房间成功", "退出房间成功", "打开麦克风", "打开扬声器", "关闭麦克风"})
    EXPECT_TRUE(Logged(line, LogType::Log)) << line;
  EXPECT_EQ(V().ChangeRoleInNationalRoom(1, "nation-1"), -1);
}

TEST_F(VoiceTest, ARoomRefusedIsOnlyLogged) {
  // Only the service side changes; the settings still hold kAppKey, so the authentication made
  // from them no longer matches.
  svc_->config().appKey = "AnotherKey000000";  // the service knows another key
  V().isCanInit("role-1");                     // the voice-message buffer is refused too: logged, not fatal
  V().SDKJoinNationalRoom("nation-1", 0);
  Frames(1);
  EXPECT_TRUE(LoggedContaining("join room failed, err:7015, errInfo:"));
  // The join callback must not run for a refused room, or the scripts would believe they are in
  // it.
  EXPECT_EQ(CallCount(), 0);
  EXPECT_FALSE(LoggedContaining(kAppKey));
}

TEST_F(VoiceTest, AVoiceMessageIsRecordedUploadedAndTurnedIntoText) {
  V().isCanInit("role-1");
  Record(60);
  std::string path = Paths::persistentDir() + "/0.silk";
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(V()._recordFilePath, path);
  EXPECT_EQ(V()._downloadUrl, "sim-file-1");
  // The length follows from the frames: 60 polls at 33 ms each give 1980 ms.
  EXPECT_EQ(V().voiceTime, "1980");
  EXPECT_EQ(V().SDKGetFileParam(), 1980.0f);
  // The script receives one string of three fields parted by bars: file id, length in
  // milliseconds, recognised text.
  EXPECT_EQ(Calls(), "info sim-file-1|1980|你好");
  for (const char* line : {"结束录制", "录制完成", "上传成功", "voiceTime-------1980", "转换成功"})
    EXPECT_TRUE(Logged(line, LogType::Log)) << line;
  EXPECT_EQ(svc_->operations().back(), "SpeechToText sim-file-1 cmn-Hans-CN");
}

TEST_F(VoiceTest, SendingSideFailures) {
  V().isCanInit("role-1");
  // Too short: no upload, no script call.
  Record(10);
  EXPECT_TRUE(Logged("录制时长太短", LogType::Log));
  EXPECT_EQ(CallCount(), 0);
  EXPECT_TRUE(svc_->uploaded().empty());
  // rfind with position 0 matches only at the start, so this says that no operation begins with
  // the upload's name.
  for (const auto& op : svc_->operations()) EXPECT_EQ(op.rfind("UploadRecordedFile", 0), std::string::npos);

  // A failed upload still tells the scripts.
  svc_->config().uploadCode = 8195;
  // 40 frames make 1320 ms, long enough to get past the length check that stopped the 330 ms
  // recording above.
  Record(40);
  EXPECT_TRUE(Logged("上传失败8195", LogType::Log));
  // The message keeps its three fields on failure: 0 for the file, 0 for the length and a single
  // space for the text.
  EXPECT_EQ(Calls(), "info 0|0| ");
  EXPECT_EQ(V()._downloadUrl, "");

  // A failed conversion reaches no script.
  svc_->config().uploadCode = 0;
  svc_->config().speechCode = 32775;
  Record(40);
  EXPECT_TRUE(Logged("转换失败32775", LogType::Log));
  // The one call is still that of the failed upload; neither the short recording nor the failed
  // conversion added another.
  EXPECT_EQ(CallCount(), 1);

  // A recording that cannot start gives -1 at once.
  V().SDKStartRecord();
  V().SDKStartRecord();  // one is already running
  EXPECT_TRUE(Logged("录制失败:-1", LogType::Log));
}

TEST_F(VoiceTest, UploadWithoutARecording) {
  V().isCanInit("role-1");
  V().SDKUploadFile();
  EXPECT_TRUE(Logged("请先录制再上传", LogType::Log));
  // The refusal happens in the bridge, before the service is asked for anything.
  EXPECT_TRUE(svc_->operations().empty());
}

TEST_F(VoiceTest, PlayingDownloadsThenPlaysToTheEnd) {
  V().isCanInit("role-1");
  Record(60);
  V().SDKPlayReocrdFile("sim-file-1");
  // One poll finishes the download and starts playback, so the playing time is counted from the
  // next frame.
  Frames(1);
  std::string down = Paths::persistentDir() + "/0.silk_down";
  EXPECT_TRUE(Logged("下载成功", LogType::Log));
  EXPECT_EQ(V()._downloadFilePath, down);
  EXPECT_TRUE(std::filesystem::exists(down));
  EXPECT_TRUE(V().mIsPlaying);
  // 59 frames reach 1947 ms, just short of the end; the sixtieth reaches 1980 and ends playback.
  Frames(59);  // 1980 ms at 33 ms a frame
  EXPECT_TRUE(V().mIsPlaying);
  Frames(1);
  EXPECT_FALSE(V().mIsPlaying);
  EXPECT_EQ(Eval<std::string>("calls[#calls]"), "played 0");
}

TEST_F(VoiceTest, PlayingWhilePlayingStopsTheFirstBeforeDownloadingTheSecond) {
  V().isCanInit("role-1");
  Record(60);
  // The second upload becomes sim-file-2 and lasts 45 × 33 = 1485 ms, which sets the 45 playing
  // frames below.
  Record(45);
  V().SDKPlayReocrdFile("sim-file-1");
  Frames(3);
  ASSERT_TRUE(V().mIsPlaying);
  // Marks the end of the operations so far, so that only those caused by the second play request
  // are compared.
  size_t mark = svc_->operations().size();
  V().SDKPlayReocrdFile("sim-file-2");
  std::vector<std::string> ops(svc_->operations().begin() + static_cast<long>(mark), svc_->operations().end());
  ASSERT_GE(ops.size(), 2u);
  // The order matters: the stop has to reach the service before the new download is requested.
  EXPECT_EQ(ops[0], "StopPlayFile");
  EXPECT_EQ(ops[1].rfind("DownloadRecordedFile sim-file-2", 0), 0u);
  Frames(1);
  EXPECT_TRUE(V().mIsPlaying);  // the first one's stop leaves the second one's flag alone
  Frames(45);
  EXPECT_FALSE(V().mIsPlaying);
  EXPECT_EQ(Eval<int>("#calls"), 3);  // two infos, one playback end
  EXPECT_EQ(Eval<std::string>("calls[3]"), "played 0");
  EXPECT_TRUE(LoggedContaining("播放失败"));  // the stopped one
}

TEST_F(VoiceTest, AFailedDownloadTellsTheScripts) {
  V().isCanInit("role-1");
  V().SDKPlayReocrdFile("no-such-file");
  Frames(1);
  EXPECT_TRUE(Logged("下载失败12292", LogType::Log));
  EXPECT_EQ(V()._downloadFilePath, "");
  // The download's error code is passed to the playback callback, so scripts waiting for an end
  // are not left hanging.
  EXPECT_EQ(Calls(), "played 12292");
  // Without a recording path the download goes to a numbered file.
  EXPECT_NE(svc_->operations().back().find(Paths::persistentDir() + "/0.silk_down"), std::string::npos);
}

TEST_F(VoiceTest, AuthBufferNeedsANumericAppId) {
  EXPECT_THROW(SDKVoice::GetAuthBuffer("14000x", "u", "", "k"), std::invalid_argument);
  // All digits, but beyond the 2147483647 a 32-bit int can hold; overflow is expected to give the
  // same exception type as a malformed id.
  EXPECT_THROW(SDKVoice::GetAuthBuffer("99999999999", "u", "", "k"), std::invalid_argument);
  // The two functions take user and room in opposite order; the distinct values "u" and "r" would
  // expose a swap.
  EXPECT_EQ(SDKVoice::GetAuthBuffer(kAppId, "u", "r", "k"), GenAuthBuffer(1400012345, "r", "u", "k"));
  EXPECT_NE(GenAuthBuffer(1, "r", "u", "k1"), GenAuthBuffer(1, "r", "u", "k2"));
}

}  // namespace
}  // namespace lt::test
