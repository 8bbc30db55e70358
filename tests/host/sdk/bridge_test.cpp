// The channel SDK bridge end to end: scripts call GameLuaAPI, the bridge sends numbered
// messages to the simulated activity, its replies come back through Poll on later frames
// and end in the script functions.
#include <fstream>

#include "engine/core/settings.h"

#include "sdk_fixture.h"

namespace lt::test {
namespace {

// This text travels as the msg field inside a reply's own JSON, so the bridge parses twice: first
// the reply for type, code and msg, then msg for its two string fields.
constexpr const char* kLoginMsg = R"({"id":"u1","sdkLoginParam":"p1"})";

class BridgeTest : public SdkFixture {};

TEST_F(BridgeTest, LoginReachesLoginOKAfterTheUidIsSetAndBeforeTheStepReport) {
  // The rule has to be in place before the script logs in, because the activity schedules its
  // answer when message 2 arrives. With after = 1 the answer is due in the second frame.
  activity_->OnMessage(2, {activity_->Reply(1, 2, 0, kLoginMsg)});
  Run("GameLuaAPI.SDKLogin()");
  ASSERT_EQ(activity_->MessagesOfType(2).size(), 1u);
  EXPECT_EQ(activity_->MessagesOfType(2)[0].text, "");
  EXPECT_TRUE(Logged("apiName:sdkDoLogin", LogType::Log));
  // Login sends no payload, so the line ends directly after "msg=".
  EXPECT_TRUE(Logged("[QuickSDK] SendToAndroid type=2, msg=", LogType::Log));
  Step();  // after = 1: one frame passes without the reply
  EXPECT_EQ(CallCount(), 0);
  Step();
  // The recorder notes the id and parameter at the moment the script function runs, so uid=u1
  // inside the LoginOK line proves both were stored before the call. The position of the second
  // line proves the report comes last.
  EXPECT_EQ(Calls(),
            "LoginOK {\"type\":2,\"code\":0,\"id\":\"u1\",\"sdkLoginParam\":\"p1\"} uid=u1 param=p1\n"
            "step 5 user loin ok");
  EXPECT_TRUE(Logged(std::string("login param:") + kLoginMsg, LogType::Log));
}

// Each request gets its answer from a rule keyed by message type, and the step counts leave room
// for the delays: after = 0 arrives in the first frame, after = 2 in the third, within the four
// stepped.
TEST_F(BridgeTest, ASessionRunsLoginSwitchLogoutAndExitInOrder) {
  activity_->OnMessage(2, {activity_->Reply(0, 2, 0, kLoginMsg)});
  activity_->OnMessage(6, {activity_->Reply(2, 6, 0, R"({"id":"u2","sdkLoginParam":"p2"})")});
  activity_->OnMessage(11, {activity_->Reply(0, 11, 0, "")});
  activity_->OnMessage(5, {activity_->Reply(0, 5, 1, "stay")});
  Run("GameLuaAPI.SDKLogin()");
  Step(2);
  SDK::callSdkApi("SwitchAccountLogin", {});
  Step(4);
  EXPECT_EQ(GameLuaAPI::Uid, "u2");
  Run("GameLuaAPI.SDKLogOut()");
  Step(2);
  SDK::exit();  // the back key
  Step(2);
  // The switch result carries the raw msg text as well as the two fields parsed from it, while the
  // login result carries only the fields. The empty values in the Logout line show that id and
  // parameter are cleared before the script function is called.
  EXPECT_EQ(
      Calls(),
      "LoginOK {\"type\":2,\"code\":0,\"id\":\"u1\",\"sdkLoginParam\":\"p1\"} uid=u1 param=p1\n"
      "step 5 user loin ok\n"
      "SwitchAccountOK {\"type\":6,\"code\":0,\"msg\":\"{\\\"id\\\":\\\"u2\\\",\\\"sdkLoginParam\\\":\\\"p2\\\"}\","
      "\"id\":\"u2\",\"sdkLoginParam\":\"p2\"} uid=u2\n"
      "step 5 user switch account ok\n"
      "Logout uid= param=\n"
      "Exit");
  // Code 1 for message 5 ends in the script's Exit function and leaves the decision to quit with
  // the scripts.
  EXPECT_FALSE(Device::QuitRequested());

  // The channel closes the game itself: code 0 quits; any other code re-arms the back key.
  activity_->Send(activity_->Reply(0, 5, 0, "exit success"));
  Step();
  EXPECT_TRUE(Device::QuitRequested());
  // Set by hand so that a later change to false can be seen.
  SDK::escapeUp = true;
  activity_->Send(activity_->Reply(0, 5, 7, ""));  // no listener call for code 7: no effect
  Step();
  EXPECT_TRUE(SDK::escapeUp);
  // Calling the callback directly goes round the listener, which passes nothing on for code 7, and
  // so reaches the branch that takes the flag back to false.
  SDK::OnSdkCallback(R"({"type":5,"code":7,"msg":""})");
  EXPECT_FALSE(SDK::escapeUp);
}

TEST_F(BridgeTest, ALogoutStartedOnTheAndroidSideReachesTheScripts) {
  // Both values start filled so that the empty ones in the recorded line can only come from the
  // logout.
  GameLuaAPI::Uid = "u1";
  GameLuaAPI::SdkLoginParam = "p1";
  SDKManager::Instance();    // the manager exists in the scene; no script asked for a logout
  for (int code : {0, 1}) {  // a failed logout logs out on this side all the same
    activity_->Send(activity_->Reply(0, 11, code, "bye"));
    Step();
  }
  // The second reply finds id and parameter already empty and still calls Logout, so a script's
  // Logout has to cope with being called twice in a row.
  EXPECT_EQ(Calls(), "Logout uid= param=\nLogout uid= param=");
}

TEST_F(BridgeTest, SwitchAccountFailuresAndUnparsedResults) {
  // The call also registers the listener for key 6, which the three replies sent below depend on.
  SDK::callSdkApi("SwitchAccountLogin", {});
  GameLuaAPI::Uid = "keep";
  activity_->Send(activity_->Reply(0, 6, 1, ""));  // cancel: nothing
  Step();
  EXPECT_EQ(CallCount(), 0);
  EXPECT_EQ(GameLuaAPI::Uid, "keep");
  activity_->Send(activity_->Reply(0, 6, 0, "plain-uid"));  // not JSON: the text is the id
  Step();
  EXPECT_TRUE(LoggedContaining("switch account parse failed:"));
  EXPECT_EQ(GameLuaAPI::Uid, "plain-uid");
  EXPECT_EQ(GameLuaAPI::SdkLoginParam, "");
  activity_->Send(activity_->Reply(0, 6, 2, "denied"));  // failure: logged out
  Step();
  // Three replies leave traces of only two: the cancel is silent, the unparsed success counts as a
  // full switch, and the failure ends in Logout. A failed login, by contrast, reaches no script.
  EXPECT_EQ(Calls(),
            "SwitchAccountOK {\"type\":6,\"code\":0,\"msg\":\"plain-uid\",\"id\":\"plain-uid\",\"sdkLoginParam\":\"\"} "
            "uid=plain-uid\nstep 5 user switch account ok\nLogout uid= param=");
}

TEST_F(BridgeTest, LoginCancelAndFailureReachNoScript) {
  GameLuaAPI::Uid = "u0";
  Run("GameLuaAPI.SDKLogin()");
  // Codes 1, 2 and 3 are all due in the same frame, so a single step covers cancel, failure and a
  // code with no meaning of its own.
  activity_->Send(activity_->Reply(0, 2, 1, ""));
  activity_->Send(activity_->Reply(0, 2, 2, "network"));
  activity_->Send(activity_->Reply(0, 2, 3, "unknown code"));
  Step();
  EXPECT_EQ(CallCount(), 0);
  // A login that fails leaves the earlier id in place, unlike a failed account switch, which logs
  // out.
  EXPECT_EQ(GameLuaAPI::Uid, "u0");
}

// A listener that counts what reaches it.
struct CountingLogin : ILoginListener {
  // Code 0 raises success and code 1 raises cancel, which lets the test tell the two replies apart
  // after one step.
  int success = 0, cancel = 0;
  void onSuccess(const std::string&) override { ++success; }
  void onCancel() override { ++cancel; }
  // Failures need no counter, as the test using this type sends only codes 0 and 1.
  void onFailed(const std::string&) override {}
};

// The key is the message type, so 2 stands for login here. The counting listener must be
// registered before the first script login, or the login's own listener would take the key.
TEST_F(BridgeTest, EachKeyKeepsTheFirstListenerRegisteredForIt) {
  auto first = std::make_shared<CountingLogin>();
  Manager().RegistCallback(2, first);
  Run("GameLuaAPI.SDKLogin(); GameLuaAPI.SDKLogin()");  // two new LoginListeners, both ignored
  // Sending does not depend on registration: both logins go out although neither of their
  // listeners was kept.
  EXPECT_EQ(activity_->MessagesOfType(2).size(), 2u);
  activity_->Send(activity_->Reply(0, 2, 0, kLoginMsg));
  activity_->Send(activity_->Reply(0, 2, 1, ""));
  Step();
  EXPECT_EQ(first->success, 1);
  EXPECT_EQ(first->cancel, 1);
  // The counting listener calls no script function, so a recorded call here would mean that one of
  // the ignored listeners had run.
  EXPECT_EQ(CallCount(), 0);

  // A missing listener clears the key; the next one registered takes it.
  Manager().RegistCallback(2, nullptr);
  // Registering a null listener erases the entry instead of storing a null pointer, so a lookup by
  // key finds no empty entry.
  EXPECT_EQ(Manager().sdk_callback_list.count(2), 0u);
  Manager().RegistCallback(2, nullptr);  // absent key, no listener: stays absent
  EXPECT_EQ(Manager().sdk_callback_list.count(2), 0u);
  Run("GameLuaAPI.SDKLogin()");
  activity_->Send(activity_->Reply(0, 2, 0, kLoginMsg));
  Step();
  // The count stays at 1 because the second success went to the listener that the last login
  // registered in the freed key.
  EXPECT_EQ(first->success, 1);
  // Only the first seven characters are compared, the length of "LoginOK", as the rest of the line
  // is covered by the login test.
  EXPECT_EQ(Eval<std::string>("string.sub(calls[1], 1, 7)"), "LoginOK");
  // The logout listener every manager registers at creation is there from the start.
  EXPECT_NE(dynamic_cast<LoginOutListener*>(Manager().sdk_callback_list.at(11).get()), nullptr);
}

TEST_F(BridgeTest, RoleReports) {
  // The arguments run key name, zone id and name, role id and name, level, creation time, balance,
  // vip, party name, level time, event type. The last one picks the message: 3 sends type 14, 4
  // sends type 4, 2 sends type 7, and 9 sends nothing.
  Run("GameLuaAPI.submitRoleData('k', 's1', 'Server', 'r1', 'Hero', 0, 1700000000, 5, 2, 'Guild', 9, 3)");
  ASSERT_EQ(activity_->MessagesOfType(14).size(), 1u);
  // The message carries the level as passed, 0, and repeats the zone id and name as the server's.
  EXPECT_EQ(activity_->MessagesOfType(14)[0].text,
            "{\"roleId\":\"r1\",\"roleName\":\"Hero\",\"zoneId\":\"s1\",\"zoneName\":\"Server\",\"serverId\":\"s1\","
            "\"serverName\":\"Server\",\"balance\":5,\"vip\":2,\"roleLevel\":0,\"partyId\":\"1100\",\"partyName\":"
            "\"Guild\",\"roleCTime\":1700000000,\"roleGender\":\"男\",\"rolePower\":\"1\",\"partyRoleId\":\"1100\","
            "\"partyRoleName\":\"帮主\",\"professionId\":\"1\",\"professionName\":\"法师\",\"riendlist\":\"无\"}");
  EXPECT_EQ(Manager().lastRoleLevel, 1);  // a level of 0 leaves it
  EXPECT_EQ(Manager().lastServerName, "Server");
  // This line shows the remembered level, 1, where the message above it has 0.
  EXPECT_TRUE(
      Logged("[QuickSDK] callSdkApi submitRoleData eventType=3, serverId=s1, serverName=Server, roleId=r1, "
             "roleName=Hero, roleLevel=1, roleCTime=1700000000, balance=5, vip=2, partyName=Guild",
             LogType::Log));
  // The match stops at "uuid=", so the value that follows it is left open.
  EXPECT_TRUE(
      LoggedContaining("[QuickSDK] submitRoleData keyName=k, zoneId=s1, zoneName=Server, roleId=r1, "
                       "roleName=Hero, roleLevel=0, roleCTime=1700000000, balance=5, vip=2, partyName=Guild, "
                       "roleLevelMTime=9, eventType=3, uid=, sdkLoginParam=, channel=eChannel_809, "
                       "channelId=809, uuid="));

  // 3000000000 is above 2147483647, the largest signed 32-bit value, which brings out how a level
  // too large for the message is handled.
  Run("GameLuaAPI.submitRoleData('k', 's1', 'Server', 'r1', 'Hero', 3000000000, 0, 0, 0, 'Guild', 0, 4)");
  ASSERT_EQ(activity_->MessagesOfType(4).size(), 1u);
  // The level is capped at the 32-bit maximum instead of wrapping to a negative number, and the
  // party name travels as extendParams.
  EXPECT_EQ(activity_->MessagesOfType(4)[0].text,
            "{\"roleId\":\"r1\",\"roleName\":\"Hero\",\"serverId\":\"s1\",\"serverName\":\"Server\","
            "\"level\":2147483647,\"extendParams\":\"Guild\"}");
  // The remembered level is held in a wider type and keeps the full value.
  EXPECT_EQ(Manager().lastRoleLevel, 3000000000LL);

  Run("GameLuaAPI.submitRoleData('k', 's1', 'Server', 'r1', 'Hero', 12, 0, 0, 0, 'Guild', 0, 2)");
  ASSERT_EQ(activity_->MessagesOfType(7).size(), 1u);
  EXPECT_NE(activity_->MessagesOfType(7)[0].text.find("\"roleLevel\":12"), std::string::npos);

  // The count covers calls of all types, so an event type without a message cannot slip through as
  // some other one.
  size_t before = activity_->calls().size();
  Run("GameLuaAPI.submitRoleData('k', 's1', 'Server', 'r1', 'Hero', 12, 0, 0, 0, 'Guild', 0, 9)");
  EXPECT_EQ(activity_->calls().size(), before);
}

TEST_F(BridgeTest, RewardVideoResultsAreOnlyLogged) {
  // The eight texts fill the message fields in order. The first, the order id, is also kept in
  // luaParam until the video has been shown.
  SDK::callSdkApi("showRewordAd", {"ad-7", "g1", "Gem", "r1", "Hero", "s1", "Server", "x"});
  ASSERT_EQ(activity_->MessagesOfType(9).size(), 1u);
  EXPECT_EQ(activity_->MessagesOfType(9)[0].text,
            "{\"cp_order_id\":\"ad-7\",\"goods_id\":\"g1\",\"goods_name\":\"Gem\",\"role_id\":\"r1\",\"role_name\":"
            "\"Hero\",\"server_id\":\"s1\",\"server_name\":\"Server\",\"extendParams\":\"x\"}");
  EXPECT_EQ(Manager().luaParam, "ad-7");
  activity_->Send(activity_->Reply(0, 9, 4, "no fill"));
  Step();
  EXPECT_TRUE(Logged("no fill", LogType::Log));
  // Code 4 is not a success, so the id stays available for another try.
  EXPECT_EQ(Manager().luaParam, "ad-7");
  activity_->Send(activity_->Reply(0, 9, 0, ""));  // shown: the ad id is used up
  Step();
  EXPECT_EQ(Manager().luaParam, "");
  EXPECT_EQ(CallCount(), 0);
  // A wrong argument list is refused whole.
  SDK::callSdkApi("showRewordAd", {"only", "two"});
  // Four arguments is the right number, but the last is an integer where a text is expected, and
  // that alone is enough for the call to be refused.
  SDK::callSdkApi("UMeng", {"a", "b", "c", int64_t{4}});
  // Still the one message from the first call: neither refused call sent a shortened or padded
  // version.
  EXPECT_EQ(activity_->MessagesOfType(9).size(), 1u);
  EXPECT_TRUE(activity_->MessagesOfType(12).empty());
  EXPECT_TRUE(LoggedContaining("callSdkApi showRewordAd: expected 8 arguments, got 2"));
  SDK::callSdkApi("UMeng", {"login", "1", "2", "3"});
  ASSERT_EQ(activity_->MessagesOfType(12).size(), 1u);
  EXPECT_EQ(activity_->MessagesOfType(12)[0].text,
            "{\"action_name\":\"login\",\"param1\":\"1\",\"param2\":\"2\",\"param3\":\"3\"}");
}

TEST_F(BridgeTest, NamesOutsideTheTableWriteOnlyTheApiLine) {
  // These names produce their log line and then stop, without an error and without reaching the
  // activity.
  for (const char* name : {"init", "agreement", "RecordEvent", "QuitGame", "sdkDoLoginWX", "nothing"}) {
    SDK::callSdkApi(name, {});
    EXPECT_TRUE(Logged(std::string("apiName:") + name, LogType::Log));
  }
  Run("GameLuaAPI.SDKRecordtEvent('a', 'b', 'c'); GameLuaAPI.QuitGame(); GameLuaAPI.SDKLoginWX()");
  EXPECT_TRUE(activity_->calls().empty());
  // A contrast to the calls above: this entry point does have a message, so the empty call list
  // was not caused by a disconnected activity.
  Run("GameLuaAPI.ShowWelfareOfficer()");
  ASSERT_EQ(activity_->MessagesOfType(SDKManager::WelfareOfficerMessageType).size(), 1u);
}

TEST_F(BridgeTest, ChannelZeroSwitchesEveryAndroidCallOff) {
  GameLuaAPI::SetChannel(0);
  GameLuaAPI::Uid = "u1";
  GameLuaAPI::SdkLoginParam = "p1";
  // With a token on offer, the empty result checked below shows that the activity was not asked
  // for it.
  activity_->set_device_token("tok");
  Run(R"(
    GameLuaAPI.SDKLogin()
    GameLuaAPI.submitRoleData('k', 's1', 'S', 'r1', 'H', 3, 0, 0, 0, 'G', 0, 3)
    GameLuaAPI.OpenUrl('http://example.com')
    GameLuaAPI.SelectImage('OnImage')
    GameLuaAPI.SendDataToSdk('d')
    token = GameLuaAPI.getDeviceToken()
  )");
  SDK::exit();
  EXPECT_EQ(GameLuaAPI::Uid, "");  // exit clears the id even without a channel
  // Filled again because exit has just emptied it; otherwise the next check would pass without the
  // logout doing anything.
  GameLuaAPI::Uid = "u1";
  Run("GameLuaAPI.SDKLoginOut()");
  EXPECT_EQ(GameLuaAPI::Uid, "");
  EXPECT_EQ(GameLuaAPI::SdkLoginParam, "");
  EXPECT_EQ(Eval<std::string>("token"), "");
  EXPECT_TRUE(activity_->calls().empty());
  EXPECT_FALSE(LoggedContaining("SendToAndroid"));
  // Read through the field, because Instance() creates the manager on demand and would spoil the
  // check.
  EXPECT_EQ(SDKManager::instace, nullptr);  // never needed
}

TEST_F(BridgeTest, ActivityCallsWithAChannel) {
  activity_->set_device_token("tok-1");
  // The rule answers a call by method name, so it has no message type. "{arg}" is replaced by the
  // text of the call: SelectImage('OnImage') comes back with func set to OnImage, and the bridge
  // then calls that script function with the path.
  activity_->AddRule(
      {"SelectImage", std::nullopt, {activity_->ToSdk(0, "ImageHandle", R"({"path":"/img/a.png","func":"{arg}"})")}});
  Run(R"(
    function OnImage(p) calls[#calls + 1] = 'image ' .. p end
    GameLuaAPI.OpenUrl('')
    GameLuaAPI.OpenUrl('http://example.com/a?b=1')
    GameLuaAPI.SelectImage('OnImage')
    GameLuaAPI.SendDataToSdk('payload')
    token = GameLuaAPI.getDeviceToken()
  )");
  std::vector<std::string> got;
  for (const auto& c : activity_->calls()) got.push_back(c.method + " " + c.text);
  // OpenUrl appears once although it was called twice, since an empty address is dropped before it
  // reaches the activity.
  EXPECT_EQ(got, (std::vector<std::string>{"OpenUrl http://example.com/a?b=1", "SelectImage OnImage",
                                           "GetDataFromLua payload", "sdkDoDeviceToken "}));
  // The token is the direct return value of the call, so no frame has to pass, unlike the image,
  // which arrives as a message in the step below.
  EXPECT_EQ(Eval<std::string>("token"), "tok-1");
  Step();
  EXPECT_EQ(Calls(), "image /img/a.png");
}

TEST_F(BridgeTest, MessagesAddressedToTheSdkComponent) {
  // Messages are dispatched by method name to the SDK component. All of them are due in the same
  // frame and are handled in the order sent, which the later checks rely on.
  activity_->Send(activity_->ToSdk(0, "GetSdkStringToken", "t1"));
  activity_->Send(activity_->ToSdk(0, "GetSdkTwoStr", "t2"));
  activity_->Send(activity_->ToSdk(0, "SetLoginType", "3"));
  activity_->Send(activity_->ToSdk(0, "SetSdkParam", "param"));
  activity_->Send(activity_->ToSdk(0, "RunLuaFunction", "Main_OnConnectClose"));
  activity_->Send(activity_->ToSdk(0, "OnIOSInit", "1"));
  activity_->Send(activity_->ToSdk(0, "OnIOSLogin", "ios-uid"));
  activity_->Send(activity_->ToSdk(0, "NoSuchMethod", "x"));
  // Written out in full to name an object that does not exist: the parts are delay, object, method
  // and text.
  activity_->Send({0, "NoSuchObject", "OnSdkCallback", "{}"});
  Step();
  EXPECT_EQ(GameLuaAPI::LoginType, 3);
  EXPECT_EQ(GameLuaAPI::Uid, "ios-uid");
  EXPECT_EQ(GameLuaAPI::SdkLoginParam, "");  // OnIOSLogin clears the parameter SetSdkParam set
  // Here the step report comes before LoginOK and the script gets nil for the result, whereas the
  // Android login calls LoginOK first and passes a table.
  EXPECT_EQ(Calls(),
            "GetSdkStr t1\nGetSdkTwoStr t2\nMain_OnConnectClose\nstep 1 sdk start ok\nstep 5 user loin ok\n"
            "LoginOK nil uid=ios-uid param=");
  EXPECT_TRUE(Logged("SDK has no method NoSuchMethod", LogType::Warning));
  EXPECT_TRUE(LoggedContaining("for a missing object NoSuchObject"));
}

TEST_F(BridgeTest, ReplyThirteenClosesTheConnectionWithoutAListener) {
  // The reply is addressed to the manager's object, so that object has to exist before the frame
  // runs.
  SDKManager::Instance();
  // Type and code may be texts of digits in a reply from the activity, while OnSdkCallback takes
  // only real integers, as the bad input cases show.
  activity_->Send(activity_->RawReply(0, R"({"type":"13","code":"99","msg":""})"));  // digit texts are accepted
  Step();
  EXPECT_EQ(Calls(), "Main_OnConnectClose");
}

TEST_F(BridgeTest, AScriptErrorEndsOnlyItsOwnMessage) {
  // Replacing the function also removes its recorder, which is why no LoginOK line is expected
  // among the calls.
  Run("function LoginModule.LoginOK() error('broken login screen') end");
  Run("GameLuaAPI.SDKLogin()");
  activity_->Send(activity_->Reply(0, 2, 0, kLoginMsg));
  activity_->Send(activity_->ToSdk(0, "GetSdkStringToken", "after"));
  Step();
  EXPECT_TRUE(LoggedContaining("broken login screen"));
  // The error is caught around the one script call, so the step report of the same login still
  // runs, and so does the next message of the frame.
  EXPECT_EQ(Calls(), "step 5 user loin ok\nGetSdkStr after");
  // The id was stored before the script function ran, so the error does not undo it.
  EXPECT_EQ(GameLuaAPI::Uid, "u1");
}

struct BadInput {
  const char* name;
  // The method also decides the target: replies go to the SDKManager object, the rest to
  // GameLogic.
  const char* method;  // "recieveMessageFromAndroid" or an SDK method
  const char* text;
  const char* error;  // part of the error line
};

TEST_F(BridgeTest, BadInputIsLoggedAndChangesNothing) {
  // The rows move inward: the reply itself, the login text inside it, the callback's JSON, then
  // the single-value methods. 4294967298 is 2^32 + 2, so cutting it to 32 bits would give 2 and
  // pass it off as a login. 2147483648 is one more than a signed 32-bit integer holds.
  const BadInput cases[] = {
      {"reply not JSON", "recieveMessageFromAndroid", "{not json", "recieveMessageFromAndroid: not a JSON object"},
      {"reply is an array", "recieveMessageFromAndroid", "[2,0]", "not a JSON object"},
      {"type is a word", "recieveMessageFromAndroid", R"({"type":"two","code":0,"msg":""})",
       "\"type\" is not a decimal integer"},
      {"type has a tail", "recieveMessageFromAndroid", R"({"type":"2x","code":0,"msg":""})",
       "\"type\" is not a decimal integer"},
      {"type is fractional", "recieveMessageFromAndroid", R"({"type":2.5,"code":0,"msg":""})",
       "\"type\" is not a decimal integer"},
      {"type beyond 32 bits", "recieveMessageFromAndroid", R"({"type":4294967298,"code":0,"msg":""})",
       "\"type\" is not a decimal integer"},
      {"code missing", "recieveMessageFromAndroid", R"({"type":2,"msg":""})", "\"code\" is not a decimal integer"},
      {"code is null", "recieveMessageFromAndroid", R"({"type":2,"code":null,"msg":""})",
       "\"code\" is not a decimal integer"},
      {"msg is an object", "recieveMessageFromAndroid", R"({"type":2,"code":0,"msg":{"id":"x"}})",
       "\"msg\" is not a text"},
      {"login msg not JSON", "recieveMessageFromAndroid", R"({"type":2,"code":0,"msg":"hello"})",
       "login result refused: not a JSON object"},
      {"login msg lacks sdkLoginParam", "recieveMessageFromAndroid", R"({"type":2,"code":0,"msg":"{\"id\":\"x\"}"})",
       "\"sdkLoginParam\" is not a string"},
      {"login id is a number", "recieveMessageFromAndroid",
       R"({"type":2,"code":0,"msg":"{\"id\":7,\"sdkLoginParam\":\"p\"}"})", "\"id\" is not a string"},
      {"callback not JSON", "OnSdkCallback", "type=2", "OnSdkCallback: not a JSON object"},
      {"callback type as text", "OnSdkCallback", R"({"type":"2","code":0,"id":"x","sdkLoginParam":"p"})",
       "\"type\" is not an integer"},
      {"callback code as text", "OnSdkCallback", R"({"type":11,"code":"0"})", "\"code\" is not an integer"},
      {"callback id not a string", "OnSdkCallback", R"({"type":2,"code":0,"id":1,"sdkLoginParam":"p"})",
       "\"id\" is not a string"},
      {"callback switch without id", "OnSdkCallback", R"({"type":6,"code":0,"sdkLoginParam":"p"})",
       "\"id\" is not a string"},
      {"login type not a number", "SetLoginType", "12a", "SetLoginType: not a 32-bit integer"},
      {"login type too large", "SetLoginType", "2147483648", "SetLoginType: not a 32-bit integer"},
      {"image info not JSON", "ImageHandle", "/a.png", "ImageHandle: expected JSON"},
      {"image func missing", "ImageHandle", R"({"path":"/a.png"})", "ImageHandle: expected JSON"},
  };
  SDKManager::Instance();
  // This login and the switch below put real listeners on keys 2 and 6. Without them a malformed
  // reply could go unnoticed merely because nobody was listening.
  Run("GameLuaAPI.SDKLogin()");
  SDK::callSdkApi("SwitchAccountLogin", {});
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // Set afresh for each case, so a case that does change a value fails alone and does not affect
    // the next.
    GameLuaAPI::Uid = "keep-uid";
    GameLuaAPI::SdkLoginParam = "keep-param";
    GameLuaAPI::LoginType = 4;
    // Without this, an error line left by an earlier case with the same wording would satisfy the
    // check.
    logs_.clear();
    std::string object = std::string(c.method) == "recieveMessageFromAndroid" ? "SDKManager" : "GameLogic";
    activity_->Send({0, object, c.method, c.text});
    Step();
    // Searches by hand because LoggedContaining ignores the log type, and the line must be an
    // error.
    EXPECT_TRUE(std::any_of(
        logs_.begin(), logs_.end(),
        [&](const LogLine& l) { return l.type == LogType::Error && l.text.find(c.error) != std::string::npos; }))
        << "no error line containing: " << c.error;
    EXPECT_EQ(GameLuaAPI::Uid, "keep-uid");
    EXPECT_EQ(GameLuaAPI::SdkLoginParam, "keep-param");
    EXPECT_EQ(GameLuaAPI::LoginType, 4);
    // The recorded calls are not cleared between cases, so this holds for all the cases run so
    // far.
    EXPECT_EQ(CallCount(), 0);
  }
  // The listeners are still in place: a good reply after all that logs in.
  activity_->Send(activity_->Reply(0, 2, 0, kLoginMsg));
  Step();
  EXPECT_EQ(GameLuaAPI::Uid, "u1");
}

TEST_F(BridgeTest, TextsThatAreNotUtf8StillMakeMessages) {
  // The doubled backslash leaves \255 for Lua, which makes the single byte 0xFF, a byte that
  // occurs in no valid UTF-8 text.
  Run("GameLuaAPI.submitRoleData('k', 's1', 'S', 'r1', 'bad\\255name', 3, 0, 0, 0, 'G', 0, 3)");
  ASSERT_EQ(activity_->MessagesOfType(14).size(), 1u);
  // The bad byte is replaced by EF BF BD, the UTF-8 form of U+FFFD, and the text around it is
  // kept.
  EXPECT_NE(activity_->MessagesOfType(14)[0].text.find("\"roleName\":\"bad\xEF\xBF\xBDname\""), std::string::npos);
}

TEST_F(BridgeTest, TheFirstManagerIsTheLiveOneAndSurvivesSceneLoads) {
  SDKManager* first = SDKManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject()->name(), "SDKManager");
  Handle<GameObject> other = GameObject::Create("Other");
  other->AddComponent<SDKManager>();
  // The handle turns false once the object is gone, and the step gives the second manager the
  // frame in which that happens.
  Step();
  EXPECT_FALSE(other);  // a later manager destroys its own object
  EXPECT_EQ(SDKManager::Instance(), first);
  world_->ReplaceScene("Next");
  // The field is read directly, as Instance() would make a new manager if the scene change had
  // removed the first.
  EXPECT_EQ(SDKManager::instace, first);
  EXPECT_NE(GameObject::Find("SDKManager"), nullptr);
}

TEST_F(BridgeTest, TheInstallationIdIsKeptInThePreferencesStore) {
  std::string id = Eval<std::string>("GameLuaAPI.getUUID()");
  // 32 lower-case hex digits, which is 128 bits written without separators.
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(PlayerPrefs::GetString("UUID"), id);
  EXPECT_EQ(SDK::UUID(), id);
  // A restart: the cache is gone, the store is read again.
  PlayerPrefs::Close();
  // Closing the store is not enough: a filled cache would answer the next call and the file would
  // never be read.
  SDK::uuid_.clear();
  PlayerPrefs::Open((dir_ / "persist" / "prefs.db").string());
  EXPECT_EQ(SDK::UUID(), id);
  // Another installation makes another id.
  PlayerPrefs::DeleteKey("UUID");
  // The id lives in two places, the store and this cache, and both must be empty before a new one
  // is made.
  SDK::uuid_.clear();
  EXPECT_NE(SDK::UUID(), id);
}

TEST_F(BridgeTest, TheScreenShotIsAPngOfTheVirtualScreen) {
  Screen::SetResolution(320, 200);
  activity_->Send(activity_->ToSdk(0, "ScreenShot", "ignored"));
  GameLuaAPI::SetChannel(0);  // the screen shot call is made without a channel too
  Step();
  // Changed only after the step, because the picture is taken when the message is delivered and
  // must still be 320 by 200.
  Screen::SetResolution(1280, 720);
  std::string path = Paths::persistentDir() + "/Screenshot.png";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The first 24 bytes of a PNG hold the 8-byte signature, the length and name of the first chunk,
  // and then width and height at offsets 16 and 20.
  std::string head(24, '\0');
  in.read(head.data(), 24);
  EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // PNG numbers are big-endian: 320 is stored as 00 00 01 40, or 256 + 64. The cast to uint8_t
  // keeps bytes of 0x80 and above from being sign-extended where char is signed.
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
           (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
  };
  EXPECT_EQ(head.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 320u);
  EXPECT_EQ(be32(20), 200u);
  // The activity is told the path of the written file and not the text that came with the request.
  ASSERT_EQ(activity_->calls().size(), 1u);
  EXPECT_EQ(activity_->calls()[0].method, "GetScreenShot");
  EXPECT_EQ(activity_->calls()[0].text, path);
}

TEST_F(BridgeTest, GameLuaApiFromScripts) {
  // SetPosition is tried with a game object, with a transform and with nil; pcall keeps the last
  // from ending the script, so its outcome can be read afterwards.
  Run(R"(
    a = GameLuaAPI.Channel .. ' ' .. GameLuaAPI.ChannelID .. ' ' .. eChannel.eChannel_809 .. ' ' .. eChannel.eChannel_None
    GameLuaAPI.Fauth = 'f'; GameLuaAPI.LoginUserJson = '{}'; GameLuaAPI.LoginType = 2
    GameLuaAPI.VoiceInitSDK('r'); GameLuaAPI.VoiceStartRecord(); GameLuaAPI.VoiceJoinNationalRoom('room', 1)
    GameLuaAPI.VoiceSetVoiceLenth(1000); GameLuaAPI.ChangeRoleInNationalRoom(1, 'room'); GameLuaAPI.VoiceCloseSpeaker()
    v = GameLuaAPI.VoiceGetFileParam()
    flags = tostring(GameLuaAPI.IsIPhoneX()) .. tostring(GameLuaAPI.IsAndroidEmulator()) ..
            GameLuaAPI.SDKGetPhoneInfo() .. GameLuaAPI.GetPlatformManifestValue('x')
    model = GameLuaAPI.GetDeviceModel()
    local o = GameObject.New('mover')
    GameLuaAPI.SetPosition(o, 1, 2, 3)
    GameLuaAPI.SetPosition(o.transform, 4, 5, 6)
    pos = o.transform.position
    ok, err = pcall(GameLuaAPI.SetPosition, nil, 1, 2, 3)
  )");
  EXPECT_EQ(Eval<std::string>("a"), "809 809 809 0");
  EXPECT_EQ(GameLuaAPI::Fauth, "f");
  EXPECT_EQ(GameLuaAPI::LoginType, 2);
  EXPECT_EQ(Eval<double>("v"), 0.0);
  // Nothing follows the two booleans, so the phone info and the manifest value are both empty
  // texts.
  EXPECT_EQ(Eval<std::string>("flags"), "falsefalse");
  EXPECT_EQ(Eval<std::string>("model"), "Lanthorn Headless");
  // 4 and not 1: the call through the transform came second and moved the same object.
  EXPECT_EQ(Eval<double>("pos.x"), 4.0);
  EXPECT_EQ(Eval<double>("pos.z"), 6.0);
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_TRUE(activity_->calls().empty());  // the voice entry points do nothing
  // Scripts can read the channel but not assign it; the assignment raises an error, which pcall
  // turns into false.
  EXPECT_TRUE(Eval<bool>("pcall(function() GameLuaAPI.Channel = 1 end) == false"));
}

TEST_F(BridgeTest, LogOutAndLoginOutAreTheSame) {
  for (const char* fn : {"SDKLogOut", "SDKLoginOut"}) {
    SCOPED_TRACE(fn);
    GameLuaAPI::Uid = "u";
    GameLuaAPI::SdkLoginParam = "p";
    // Cleared in each round, so that the single call expected below belongs to the function being
    // tried.
    activity_->ClearCalls();
    Run(std::string("GameLuaAPI.") + fn + "()");
    EXPECT_EQ(GameLuaAPI::Uid, "");
    EXPECT_EQ(GameLuaAPI::SdkLoginParam, "");
    ASSERT_EQ(activity_->calls().size(), 1u);
    EXPECT_EQ(activity_->calls()[0].type, 11);
  }
}

TEST_F(BridgeTest, TheSimulatedActivityFromTheSettingsFile) {
  std::string file = (dir_ / "android.json").string();
  // The file may give msg as an object, and the simulated activity turns it into the text that a
  // reply needs; an object sent straight through is refused. The second "send" list depends on no
  // rule and counts its delay from the activity's creation.
  std::ofstream(file) << R"({
    "rules": [{"on": "message", "type": 2, "send": [{"after": 1, "type": 2, "code": 0,
                                                      "msg": {"id": "file-uid", "sdkLoginParam": "fp"}}]}],
    "send": [{"after": 5, "type": 11, "code": 0}]
  })";
  // The setting has to be written before the activity is dropped and used again, because it is
  // read when the new one is built.
  Settings::Set("android_activity_file", file);
  Android::SetCurrentActivity(nullptr);  // the next use builds it from the setting
  Run("GameLuaAPI.SDKLogin()");
  Step(2);
  EXPECT_EQ(GameLuaAPI::Uid, "file-uid");
  // Two frames and then four make six, and a message with after = 5 is due in the sixth.
  Step(4);
  // Emptied so that a later activity is not built from a file in this test's temporary folder.
  Settings::Set("android_activity_file", "");
  // Only the last call is compared, since the login has already recorded its own lines before it.
  EXPECT_EQ(Eval<std::string>("calls[#calls]"), "Logout uid= param=");
}

}  // namespace
}  // namespace lt::test
