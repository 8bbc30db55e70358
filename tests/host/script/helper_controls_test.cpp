// Helper's settings, logging facades, process controls, device queries and forwarders to the
// boot object, as scripts reach them.
#include <filesystem>

#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/io/prefs.h"
#include "host/log/log_center.h"
#include "host/script/helper.h"
#include "host/script/helper_uuid.h"
#include "host/script/script_services.h"
#include "tests/host/script/helper_fixture.h"
#include "tests/support/service_stand_ins.h"

namespace lt::test {
namespace {

using HelperSettingsTest = HelperFixture;

// Check runs each expression through Try and compares the shown text, so the number 0 and the text
// '0' would look the same here. The list needs the values Helper starts with. Its fields are C++
// statics shared by the whole test process, so a test that writes one has to put it back, as the
// later lines do.
TEST_F(HelperSettingsTest, InitialValuesAndWrites) {
  Check({
      {"Helper.phone_", "true"},
      {"Helper.logReporter", "nil"},
      {"Helper.tTerrainGeometry_", "nil"},
      {"Helper.tIsPoorDevice_", "false"},
      {"Helper.tMemoryAvailable_", "0"},
      {"Helper.tIMEI_", "007"},
      {"Helper.tPauseEffect_", "false"},
      {"Helper.tPauseOtherEffect_", "false"},
      {"Helper.bPauseFightSound", "false"},
      {"Helper.fFightSoundRange", "10"},
      {"Helper.SkillEffectLimitNum", "10"},
      {"Helper.NormalEffectLimitNum", "10"},
      {"Helper.nGameNeedSpace", "0"},
      {"Helper.nGameNeedRam", "0"},
      {"Helper.testFlag", "false"},
      {"Helper.ZoneChannel", "0"},
      {"Helper.music_file_", "nil"},
      {"Helper.volume_", "0"},
      {"Helper.Hero", "nil"},
      {"Helper.old_time_scale_", "1"},
      {"Helper.tUserName_", "nil"},
      {"Helper.tPassWord_", "nil"},
      {"Helper.tZoneID_", "0"},
      {"Helper.tZoneName_", "nil"},
      {"Helper.tPackageSerialNumber", "0"},
      {"Helper.version_diff_", "false"},
      {"Helper.tIsPublisher_", "true"},
      {"Helper.graphics_level_ == eGraphicsLevel.eGraphicsLevel_Auto", "true"},
      {"Helper.luafunc_GetTargetTransform", "nil"},
      {"Helper.m_bHideDownloadTips", "false"},
      {"Helper.fModelPoolInvalidTime", "60"},
      {"Helper.fNextUpdateModelPoolTime", "0"},
      {"Helper.strHeroWalkStepSound", "QiTa_foot.mp3"},
      {"Helper.strHeroRideStepSound", "QiTa_ZuoQi.mp3"},
      {"Helper.m_navLayer", "0"},
      {"eGraphicsLevel.eGraphicsLevel_NoParticles", "3"},
      {"eGraphicsLevel.eGraphicsLevel_Size", "4"},
      {"Helper.GetHostVer()", "101"},
  });
  // Writes keep their type's range; the serial counter is one byte.
  Run("Helper.tZoneID_ = 12; Helper.tUserName_ = 'me'; Helper.tPackageSerialNumber = 255");
  // Reading the C++ members directly shows that the script's assignment reached the same storage
  // and not a copy on the Lua side.
  EXPECT_EQ(Helper::tZoneID_, 12);
  EXPECT_EQ(Helper::tUserName_.value_or(""), "me");
  EXPECT_EQ(Helper::tPackageSerialNumber, 255);
  // Try takes an expression, and an assignment is a statement, so it is wrapped in a function that
  // is called on the spot. 256 is one more than a byte can hold (0 to 255) and must raise an error
  // rather than wrap to 0.
  EXPECT_NE(Try("(function() Helper.tPackageSerialNumber = 256 end)()").find("ERR:"), std::string::npos);
  Run("Helper.tZoneID_ = 0; Helper.tUserName_ = nil; Helper.tPackageSerialNumber = 0");
  // Assigning nil from a script empties the optional; it does not store an empty text.
  EXPECT_FALSE(Helper::tUserName_.has_value());
  // Hero and the logic object are scene objects; a destroyed one reads as nil.
  Run("local h = GameObject.New('hero'); Helper.Hero = h; heroSame = (Helper.Hero == h)");
  // The comparison was stored in a global because the local h ends with its own chunk, and Eval
  // runs a new one.
  EXPECT_TRUE(Eval<bool>("heroSame"));
  Run("Object.DestroyImmediate(Helper.Hero)");
  EXPECT_EQ(Try("Helper.Hero"), "nil");
  // The destroyed hero already reads as nil. This clears the static itself, so nothing of the
  // object is carried into later tests.
  Helper::SetHero(nullptr);
}

// The cases depend on their order: the first sets the level to 2 and the second only reads it
// back, now with true as argument. The tips flag is likewise set by one case and read as a plain
// field by the next. 3000000000 is above 2147483647, so the RAM figure has to survive a range
// wider than a signed 32-bit integer.
TEST_F(HelperSettingsTest, GraphicsLevelAndDownloadTips) {
  Check({
      {"(function() Helper.SetGraphicsLevel(eGraphicsLevel.eGraphicsLevel_HalfParticles) return "
       "Helper.GetGraphicsLevel() end)()",
       "2"},
      {"Helper.GetGraphicsLevel(true)", "2"},
      {"(function() Helper.SetHideDownloadTips(true) return Helper.GetHideDownloadTips() end)()", "true"},
      {"Helper.m_bHideDownloadTips", "true"},
      {"(function() Helper.nGameNeedRam = 3000000000 return Helper.GetGameNeedRam() end)()", "3000000000"},
  });
  // Writes the three statics again so that the values used above do not leak into other tests. The
  // level is given as a plain number here, not as an eGraphicsLevel member.
  Run("Helper.SetGraphicsLevel(0); Helper.SetHideDownloadTips(false); Helper.nGameNeedRam = 0");
}

// Assigning true to StopGame counts one stop and assigning false releases one; reading it is true
// while the counter is not zero. Traced here: two stops give 2, the first release gives 1 and the
// game stays stopped, the second gives 0 and the saved time scale returns.
TEST_F(HelperSettingsTest, StopGameCounterNests) {
  // Starting from 0.5 and not 1 lets the test tell a restored scale from one that was merely set
  // to the normal speed.
  Run("Time.timeScale = 0.5");
  Run("Helper.StopGame = true; Helper.StopGame = true");
  EXPECT_EQ(Time::timeScale(), 0.0f);
  // The second stop happens while the scale is already 0. Had it saved the scale again, 0.5 would
  // be lost and the last release would leave the game frozen.
  EXPECT_EQ(Helper::old_time_scale_, 0.5f);
  Run("Helper.StopGame = false");
  EXPECT_TRUE(Eval<bool>("Helper.StopGame"));
  EXPECT_EQ(Time::timeScale(), 0.0f);
  Run("Helper.StopGame = false");
  EXPECT_FALSE(Eval<bool>("Helper.StopGame"));
  EXPECT_EQ(Time::timeScale(), 0.5f);
  // A release without a stop takes the counter to -1: stopped until reset.
  Run("Helper.StopGame = false");
  EXPECT_TRUE(Eval<bool>("Helper.StopGame"));
  // The counter is not held at zero, and a negative value reads as stopped just as a positive one
  // does.
  EXPECT_EQ(Eval<int>("Helper.stop_game_counter_"), -1);
  EXPECT_EQ(Time::timeScale(), 0.0f);
  Run("Helper.ResetStopGameCounter()");
  EXPECT_FALSE(Eval<bool>("Helper.StopGame"));
  // Reset ends at normal speed, 1, and not at the 0.5 saved earlier. It also leaves the shared
  // clock running for the tests that follow.
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(HelperSettingsTest, LoggingFacades) {
  // In a format, a positive width pads on the left and a negative one on the right. Width counts
  // characters, not bytes: '中' is three bytes in UTF-8 but one character, so width 3 adds two
  // spaces. Doubled braces stand for one literal brace, so '{{{0}}}' is an opening brace, item 0
  // and a closing brace.
  Run(R"(
    Helper.Log(12) Helper.LogWarning('w') Helper.LogError('e') Helper.Log(nil)
    Helper.LogFormat('{0} + {1} = {2}', 1, 2.5, 'x')
    Helper.LogFormat('[{0,5}|{0,-5}|{1,3}]', 'ab', '中')
    Helper.LogFormat('{{{0}}} {0:F2} {1:D4} {2:X} {3:N1} {4:x}', 3.14159, 42, 255, 1234567.25, -1)
    Helper.LogFormat('{0:F2}', 'text ignores formats')
  )");
  EXPECT_TRUE(Logged("12", LogType::Log));
  EXPECT_TRUE(Logged("w", LogType::Warning));
  EXPECT_TRUE(Logged("e", LogType::Error));
  EXPECT_TRUE(Logged("nil", LogType::Log));
  EXPECT_TRUE(Logged("1 + 2.5 = x", LogType::Log));
  EXPECT_TRUE(Logged("[   ab|ab   |  中]", LogType::Log));
  // F2 keeps two decimals, D4 pads 42 to four digits, and X turns 255 into FF. N1 groups thousands
  // and rounds 1234567.25 up to .3, so the half goes away from zero. With x, -1 shows as eight f
  // digits, the 32-bit pattern.
  EXPECT_TRUE(Logged("{3.14159} 3.14 0042 FF 1,234,567.3 ffffffff", LogType::Log)) << logs_.back().text;
  EXPECT_TRUE(Logged("text ignores formats", LogType::Log));
  // A malformed format is a script error, not a log line. Offsets count from 0 in the format text:
  // the '{' of '{0' is at 0 and the '}' of 'a}' is at 1. A precision can be refused even when its
  // letter is known, as F100 is.
  Check({
      {"Helper.LogFormat('{1}', 'a')", "Helper.LogFormat: format item {1} has no argument (1 given)", true},
      {"Helper.LogFormat('{0', 'a')", "unterminated format item at offset 0", true},
      {"Helper.LogFormat('a}', 'a')", "unmatched '}' at offset 1", true},
      {"Helper.LogFormat('{x}')", "missing index", true},
      {"Helper.LogFormat('{0,99999999}', 1)", "alignment too large", true},
      {"Helper.LogFormat('{0:Q}', 1)", "format \"Q\" is not supported", true},
      {"Helper.LogFormat('{0:D}', 1.5)", "needs an integer", true},
      {"Helper.LogFormat('{0:F100}', 1)", "not supported", true},
      {"Helper.LogFormat()", "string expected", true},
  });
}

TEST_F(HelperSettingsTest, GemNameTogglesTheTraceAndUnlocksTheFrameRate) {
  LogCenter::Create();
  // A known limit of 30 makes the change to 0 visible after the first call.
  Application::SetTargetFrameRate(30);
  EXPECT_FALSE(LogCenter::IsOpen());
  EXPECT_EQ(Eval<std::string>("Helper.GetGemName(7)"), "");
  EXPECT_TRUE(LogCenter::IsOpen());
  EXPECT_EQ(Application::targetFrameRate(), 0);
  // A second call closes the trace that the first one opened.
  Run("Helper.GetGemName(0)");
  EXPECT_FALSE(LogCenter::IsOpen());
  LogCenter::Release();
  // The target frame rate belongs to the whole process, so the 0 set by the call must not stay
  // behind.
  Application::SetTargetFrameRate(-1);
}

TEST_F(HelperSettingsTest, CameraMoveEventChannel) {
  // h1 and h2 are named functions because Remove finds a handler by identity: it needs the same
  // function value that Add was given. The new empty function passed to Remove matches no handler,
  // so that call changes nothing. The first FireCameraMove has no listeners and must pass quietly.
  Run(R"(
    calls = {}
    function h1(x, y) calls[#calls + 1] = 'h1:' .. x .. ',' .. y end
    function h2(x, y) calls[#calls + 1] = 'h2:' .. x .. ',' .. y end
    Helper.FireCameraMove(1, 2)
    Helper.eCameraMove:Add(h1)
    Helper.eCameraMove:Add(h2)
    Helper.FireCameraMove(3, 4)
    Helper.eCameraMove:Remove(h1)
    Helper.eCameraMove:Remove(function() end)
    Helper.FireCameraMove(5, 6)
    Helper.eCameraMove:Remove(h2)
  )");
  // Handlers run in the order they were added: (3,4) reaches h1 and then h2, and (5,6) reaches h2
  // alone. The commas inside the entries come from the handlers' own texts, the others from show.
  EXPECT_EQ(Try("calls"), "{1=h1:3,4,2=h2:3,4,3=h2:5,6}");
  // eCameraMove is a static, so a handler left in it would stay after this test's script is done.
  EXPECT_EQ(Helper::eCameraMove.count(), 0u);
  EXPECT_NE(Try("Helper.eCameraMove:Add(3)").find("not a function"), std::string::npos);
}

// 2147483647 is the largest signed 32-bit integer. The net type may be either 0 or 1, so the case
// accepts both.
TEST_F(HelperSettingsTest, DeviceQueriesAnswerTheirFallbacks) {
  Check({
      {"Helper.GetBatteryLevel()", "100"},
      {"Helper.GetMemeroyAvailable()", "100"},
      {"Helper.GetNetType() == 0 or Helper.GetNetType() == 1", "true"},
      {"Helper.GetNetWorkType()", "WIFI"},
      {"Helper.GetAvailableInternalMemorySize()", "2147483647"},
      {"Helper.GetAvailableExternalMemorySize()", "2147483647"},
      {"Helper.GetIosGeneration()", "0"},
  });
  Run("Helper.ClearObjMemory()");
}

TEST_F(HelperSettingsTest, InstallationIdIsAskedOfItsOneSourceEachTime) {
  // No copy is kept here: each call asks the installed source (the channel SDK bridge), so a
  // changed answer is seen at once, and without a source the call is a script error.
  int asked = 0;
  ReportSources bridge;
  // The source gives a different answer after its first call. A cached id would return the 'a'
  // text twice and leave asked at 1.
  bridge.uuid = [&] { return ++asked == 1 ? std::string(32, 'a') : std::string(32, 'b'); };
  Service<InstallationId>::Provide(&bridge);
  EXPECT_EQ(Eval<std::string>("Helper.GetInstallationUUID()"), std::string(32, 'a'));
  EXPECT_EQ(Eval<std::string>("Helper.GetInstallationUUID()"), std::string(32, 'b'));
  EXPECT_EQ(asked, 2);
  // The service holds a pointer to the local bridge, so it must be cleared before the test
  // returns. The cleared state also serves the last check.
  Service<InstallationId>::Provide(nullptr);
  EXPECT_NE(Try("Helper.GetInstallationUUID()").find("ERR:"), std::string::npos);
}

// A stand-in for the boot component: only its registered type name matters here.
class FakeBoot : public Behaviour {
  LT_OBJECT(FakeBoot)
};

// A stand-in for the boot folder's operations: the three the test drives record what reaches
// them; the others are not driven.
class RecordingBootOperations final : public BootOperations {
 public:
  // Written by SetFastDownloadPack and returned by GetFastDownloadPackStatus, so one value can be
  // followed there and back.
  int32_t fast = 0;
  // 64 bits wide, because the test sends 5000000000, which a 32-bit field could not hold.
  int64_t total = 0;
  // The component that the last SetFastDownloadPack received. The test only compares its address
  // and does not own it.
  Component* seen = nullptr;

  void SetFastDownloadPack(Component& boot, int32_t v) override { seen = &boot, fast = v; }
  int32_t GetFastDownloadPackStatus(Component&) override { return fast; }
  void ResetTipDownload(Component&, int64_t n) override { total = n; }

  void ReportStep(Component&, int32_t, const std::string&) override {}
  void SendHttp(Component&, const std::string&, const std::string&) override {}
  int32_t GetDownloadQueueStatus(Component&) override { return 0; }
  void StartDownloadPack(Component&, int32_t, int32_t) override {}
  int32_t GetDownloadPackStatus(Component&, int32_t) override { return 0; }
  int32_t GetDownloadingPackSize(Component&, int32_t) override { return 0; }
  int32_t GetDownloadingPackLeftSize(Component&, int32_t) override { return 0; }
  int32_t GetDownloadingPackTotal(Component&, int32_t) override { return 0; }
  int32_t GetDownloadingPackLeft(Component&, int32_t) override { return 0; }
  // Unlike the operations above, this one is given no boot component.
  int32_t GetAllPackSize(int32_t, int32_t) override { return 0; }
};

// Makes a component type named "Bootstrap" available to AddComponent and clears the two
// process-wide links, the operations service and the logic object, after each test.
class HelperForwarderTest : public HelperFixture {
 protected:
  void SetUp() override {
    HelperFixture::SetUp();
    // The type registry outlives a single test, so the name is registered only if it is not there
    // yet.
    if (!TypeRegistry::Get().Find("Bootstrap")) TypeBuilder<FakeBoot>("Bootstrap", Behaviour::StaticType).Factory();
  }
  void TearDown() override {
    // The operations object is a local of the test body, which has already ended here. The service
    // must let go of that pointer before the rest of the teardown runs.
    Service<BootOperations>::Provide(nullptr);
    Helper::mainLogicObj.reset();
    HelperFixture::TearDown();
  }
};

// Neither the operations service nor a boot object is present, and the message is about the
// operations. So the service is checked before the boot object is looked up.
TEST_F(HelperForwarderTest, UnbuiltOperationsSaySo) {
  for (const char* call :
       {"ReportStep(1, 'x')", "SendHttp('u', 'p')", "GetDownloadQueueStatus()", "StartDownloadPack(2, 0)",
        "GetDownloadPackStatus(2)", "GetDownloadingPackSize(2)", "GetDownloadingPackLeftSize(2)",
        "GetDownloadingPackTotal(2)", "GetDownloadingPackLeft(2)", "SetFastDownloadPack(1)",
        "GetFastDownloadPackStatus()", "ResetTipDownload(100)", "GetAllPackSize(3, 1)"}) {
    // Cuts the call at its opening bracket, so "ReportStep(1, 'x')" gives "ReportStep" and the
    // error must name Helper.ReportStep. An operation that reported another one's name would fail
    // here.
    const std::string op = std::string(call).substr(0, std::string(call).find('('));
    EXPECT_NE(Try(std::string("Helper.") + call).find("Helper." + op + ": not available in this build"),
              std::string::npos)
        << call;
  }
}

TEST_F(HelperForwarderTest, ForwardsToTheBootObjectOnceItExists) {
  RecordingBootOperations ops;
  Service<BootOperations>::Provide(&ops);

  // With the service in place, the next thing missing is the logic object.
  EXPECT_NE(Try("Helper.SetFastDownloadPack(1)").find("Helper.SetFastDownloadPack: the boot object does not exist"),
            std::string::npos);
  Handle<GameObject> logic = GameObject::Create("logic");
  Helper::mainLogicObj = logic;
  // The logic object alone is not enough: until it carries the Bootstrap component the answer is
  // the same error.
  EXPECT_NE(Try("Helper.GetFastDownloadPackStatus()").find("the boot object does not exist"), std::string::npos);
  Component* boot = logic->AddComponent("Bootstrap");
  ASSERT_NE(boot, nullptr);
  Run("Helper.SetFastDownloadPack(7); Helper.ResetTipDownload(5000000000)");
  // The operations receive the very component found on the logic object.
  EXPECT_EQ(ops.seen, boot);
  EXPECT_EQ(ops.fast, 7);
  EXPECT_EQ(ops.total, 5000000000LL);
  EXPECT_EQ(Eval<int>("Helper.GetFastDownloadPackStatus()"), 7);
  DestroyImmediate(logic.get());
  // mainLogicObj was not reset, but its object is gone. The lookup has to notice that on each call
  // instead of using a component remembered from before.
  EXPECT_NE(Try("Helper.GetFastDownloadPackStatus()").find("the boot object does not exist"), std::string::npos);
}

}  // namespace
}  // namespace lt::test

namespace lt::test {
namespace {

// The cases cover zero, both signs and both ends of the 32-bit range. An encoded value is ten
// characters long, and a valid text with one more character is refused as well as an empty or
// foreign one.
TEST_F(HelperSettingsTest, AntiCheatEncodingRoundTripsAndRefusesChangedTexts) {
  Check({
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(0))", "0"},
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(123456))", "123456"},
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(-7))", "-7"},
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(2147483647))", "2147483647"},
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(-2147483648))", "-2147483648"},
      {"#Helper.AntiCheatEncode(5)", "10"},
      {"Helper.AntiCheatEncode(5) ~= Helper.AntiCheatEncode(6)", "true"},
      {"Helper.AntiCheatDecode('')", "is not an encoded value", true},
      {"Helper.AntiCheatDecode('zzzzzzzzzz')", "is not an encoded value", true},
      {"Helper.AntiCheatDecode(Helper.AntiCheatEncode(5) .. '0')", "is not an encoded value", true},
  });
  // A text changed in any one digit is refused, never read as another number.
  Run(R"(
    local e = Helper.AntiCheatEncode(1000)
    refused = 0
    for i = 1, #e do
      local c = e:sub(i, i)
      local other = c == '0' and '1' or '0'
      if not pcall(Helper.AntiCheatDecode, e:sub(1, i - 1) .. other .. e:sub(i + 1)) then refused = refused + 1 end
    end
  )");
  // The loop swaps one position at a time: '0' becomes '1' and anything else becomes '0', so each
  // trial really differs from the original. Ten refusals mean that all ten positions are covered.
  EXPECT_EQ(Eval<int>("refused"), 10);
}

TEST_F(HelperSettingsTest, DecodeWebFileGivesTheBytesOfAFinishedGoodRequest) {
  // The length is given because the text holds a zero byte; without it the string would end after
  // "pb". The case thus also shows that the bytes pass through Lua whole.
  const std::string body("pb\0bytes", 8);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // request reads it.
  std::ofstream(dir_ / "file.bin", std::ios::binary) << body;
  Run("good = WebRequest.Get('file://" + (dir_ / "file.bin").string() + "'); good:Send()");
  Run("bad = WebRequest.Get('file://" + (dir_ / "missing.bin").string() + "'); bad:Send()");
  // Asked right after Send, before any Step, so the request cannot be finished yet and the result
  // is nil rather than an error.
  Run("early = Helper.DecodeWebFile(good, 'k', false)");
  // Both requests advance with the frames. The limit of 200 steps turns a request that never ends
  // into failed checks instead of a hanging test.
  for (int i = 0; i < 200 && !(Eval<bool>("good.isDone") && Eval<bool>("bad.isDone")); ++i) Step();
  Run("got = Helper.DecodeWebFile(good, 'key', true); gotBad = Helper.DecodeWebFile(bad, 'key', false)");
  EXPECT_TRUE(Eval<bool>("early == nil")) << "not finished yet";
  EXPECT_EQ(Eval<std::string>("got"), body) << "the bytes unchanged, whatever the key and flag";
  EXPECT_TRUE(Eval<bool>("gotBad == nil"));
  EXPECT_TRUE(Eval<bool>("Helper.DecodeWebFile(nil, 'key', false) == nil"));
}

TEST_F(HelperSettingsTest, LuaRefreshRunsItsFileAgain) {
  Script("Refresh", "refreshed = (refreshed or 0) + 1");
  Script("Other", "other = true");
  Run(R"(
    local r = GameObject.New("RefreshButton"):AddComponent("LuaRefresh")
    first = r.lua_file_
    r:RefreshLuaFile()
    r:RefreshLuaFile()
    r.lua_file_ = "Other"
    r:RefreshLuaFile()
  )");
  // Read before the script assigns lua_file_, so this is the name the component had on its own.
  EXPECT_EQ(Eval<std::string>("first"), "Refresh");
  // Two refreshes ran the file twice, so having run once does not stop it from running again. The
  // third refresh came after the name was changed and ran the other file, which leaves this count
  // at 2.
  EXPECT_EQ(Eval<int>("refreshed"), 2);
  EXPECT_TRUE(Eval<bool>("other"));
}

}  // namespace
}  // namespace lt::test
