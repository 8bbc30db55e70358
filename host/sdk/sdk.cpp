/*
 * Carries traffic both ways between the scripts and the Android activity. Inbound, Update polls
 * through PollAndroid, DeliverAndroidMessage finds the named object and its component, and
 * ReceiveAndroidMessage looks up the handler, which may update the login state in GameLuaAPI and
 * call a script function. Outbound, the static operations either go through callSdkApi to
 * SDKManager, which turns names into numbered messages, or call the activity directly; both routes
 * stop when the channel is 0. Uid and SdkLoginParam are shared by the two directions, so handlers
 * set them before the script runs.
 */
#include "host/sdk/sdk.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "engine/core/hex.h"
#include "engine/core/type_registry.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/device.h"
#include "engine/platform/screen_capture.h"
#include "engine/scene/game_object.h"
#include "host/log/log_center.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/json_text.h"
#include "host/sdk/sdk_manager.h"
#include "host/sdk/sdk_services.h"

namespace lt {
namespace {

using sdkjson::Json;

bool HasChannel() { return GameLuaAPI::Channel() != 0; }

// The text fields a login-like callback carries; nullopt (after the error line) when either
// is missing or not a string.
std::optional<std::pair<std::string, std::string>> LoginFields(const Json& j, const char* who) {
  auto read = [&](const char* key, std::string& out) {
    if (!j.contains(key) || !j[key].is_string()) {
      Debug::LogError(fmt::format("{}: \"{}\" is not a string", who, key));
      return false;
    }
    out = j[key].get<std::string>();
    return true;
  };
  std::pair<std::string, std::string> out;
  // The test stops at the first failure, so when both fields are bad only "id" is reported, and
  // the caller never gets a half-filled pair.
  if (!read("id", out.first) || !read("sdkLoginParam", out.second)) return std::nullopt;
  return out;
}

// Handles a logout announced from the Android side, so it sends no request; SDK::logout is the one
// that asks for it. Both fields are emptied first so that LoginModule.Logout already finds no
// user.
void Logout() {
  GameLuaAPI::Uid.clear();
  GameLuaAPI::SdkLoginParam.clear();
  CallScript("LoginModule.Logout");
}

}  // namespace

void SDK::RegisterType() {
  if (TypeRegistry::Get().Find("SDK")) return;
  TypeBuilder<SDK>("SDK", Behaviour::StaticType).Factory();
}

// The newest component takes over the static reference, unlike SDKManager, where the first one
// keeps it.
void SDK::Awake() { instance = this; }

void SDK::Update() { PollAndroid(); }

void SDK::OnDestroy() {
  // An older component destroyed after a newer one awoke must leave the newer one's reference
  // alone. Once this is null, SDKManager::Update takes over the polling.
  if (instance == this) instance = nullptr;
}

void SDK::ReportStep(int step, const std::string& desc) {
  if (StepReports* reports = Service<StepReports>::Find()) reports->ReportStep(step, desc);
}

bool SDK::ReceiveAndroidMessage(const std::string& method, const std::string& text) {
  using Fn = void (*)(const std::string&);
  // Names are matched exactly, so a new Android message needs an entry here as well as a handler
  // with this signature. recieveMessageFromAndroid is absent because DeliverAndroidMessage routes
  // it to SDKManager.
  static const std::pair<const char*, Fn> kMethods[] = {
      {"OnSdkCallback", &SDK::OnSdkCallback}, {"ImageHandle", &SDK::ImageHandle},
      {"ScreenShot", &SDK::ScreenShot},       {"GetSdkStringToken", &SDK::GetSdkStringToken},
      {"GetSdkTwoStr", &SDK::GetSdkTwoStr},   {"RunLuaFunction", &SDK::RunLuaFunction},
      {"SetLoginType", &SDK::SetLoginType},   {"SetSdkParam", &SDK::SetSdkParam},
      {"OnIOSInit", &SDK::OnIOSInit},         {"OnIOSLogin", &SDK::OnIOSLogin},
  };
  for (const auto& [name, fn] : kMethods) {
    if (method == name) {
      fn(text);
      return true;
    }
  }
  Debug::LogWarning("SDK has no method " + method);
  return false;
}

void SDK::OnSdkCallback(const std::string& jsonstr) {
  LogCenter::Log(jsonstr);
  auto parsed = sdkjson::Parse(jsonstr);
  if (!parsed || !parsed->is_object()) {
    Debug::LogError("OnSdkCallback: not a JSON object: " + jsonstr);
    return;
  }
  const Json& j = *parsed;
  auto type = j.contains("type") ? sdkjson::Int32(j["type"]) : std::nullopt;
  auto code = j.contains("code") ? sdkjson::Int32(j["code"]) : std::nullopt;
  if (!type || !code) {
    Debug::LogError(std::string("OnSdkCallback: \"") + (!type ? "type" : "code") + "\" is not an integer: " + jsonstr);
    return;
  }
  // Code 0 means success for the types handled by code. For example, type 2, code 0, id "7" and
  // sdkLoginParam "x" set Uid to "7" and SdkLoginParam to "x", pass the whole JSON text to
  // LoginModule.LoginOK and report step 5.
  switch (*type) {
    case 1:
      Debug::Log(" OnSdkCallback " + jsonstr);
      if (*code == 0) ReportStep(1, "sdk start ok");
      break;
    case 2:
      if (*code == 0) {
        auto fields = LoginFields(j, "OnSdkCallback");
        // Leaving before either assignment keeps the previous login intact when a field is bad.
        if (!fields) return;
        GameLuaAPI::Uid = fields->first;
        GameLuaAPI::SdkLoginParam = fields->second;
        CallScript("LoginModule.LoginOK", jsonstr);
        ReportStep(5, "user loin ok");
      }
      break;
    case 5:
      // Code 0 quits at once, code 1 leaves the decision to the script, and any other code only
      // resets escapeUp.
      if (*code == 0)
        Device::RequestQuit();
      else if (*code == 1)
        CallScript("LoginModule.Exit");
      else
        escapeUp = false;
      break;
    case 6:
      if (*code == 0) {
        auto fields = LoginFields(j, "OnSdkCallback");
        if (!fields) return;
        GameLuaAPI::Uid = fields->first;
        GameLuaAPI::SdkLoginParam = fields->second;
        CallScript("LoginModule.SwitchAccountOK", jsonstr);
        ReportStep(5, "user switch account ok");
      } else if (*code != 1) {
        // Code 1 keeps the current account logged in; any code other than 0 and 1 ends the login.
        Logout();
      }
      break;
    case 11:
      Logout();
      break;
    default:
      break;  // 4, 7, 8, 9, 10 and unknown types: logged above, nothing else
  }
}

void SDK::ImageHandle(const std::string& info) {
  LogCenter::Log(info);
  auto parsed = sdkjson::Parse(info);
  if (!parsed || !parsed->is_object() || !(*parsed).contains("path") || !(*parsed)["path"].is_string() ||
      !(*parsed).contains("func") || !(*parsed)["func"].is_string()) {
    Debug::LogError("ImageHandle: expected JSON with the strings \"path\" and \"func\": " + info);
    return;
  }
  CallScript((*parsed)["func"].get<std::string>(), (*parsed)["path"].get<std::string>());
}

// The text argument is ignored and the file name is fixed, so each capture goes to the same path.
// Android is given the path only after the capture has returned without throwing.
void SDK::ScreenShot(const std::string&) {
  std::string path = Paths::persistentDir() + "/Screenshot.png";
  try {
    ScreenCapture::CaptureScreenshot(path);
  } catch (const std::exception& e) {
    // No file, so the Android side is not told of one.
    Debug::LogError(std::string("ScreenShot: ") + e.what());
    return;
  }
  Android::CurrentActivity().GetScreenShot(path);
}

void SDK::GetSdkStringToken(const std::string& str) { CallScript("LoginModule.GetSdkStr", str); }
void SDK::GetSdkTwoStr(const std::string& str) { CallScript("LoginModule.GetSdkTwoStr", str); }

void SDK::RunLuaFunction(const std::string& message) {
  LogCenter::Log(message);
  CallScript(message);
}

void SDK::SetLoginType(const std::string& type) {
  auto v = sdkjson::DecimalInt32(type);
  if (!v) {
    Debug::LogError("SetLoginType: not a 32-bit integer: " + type);
    return;
  }
  GameLuaAPI::LoginType = *v;
}

void SDK::SetSdkParam(const std::string& param) { GameLuaAPI::SdkLoginParam = param; }

void SDK::OnIOSInit(const std::string& message) {
  LogCenter::Log(message);
  if (message == "1") ReportStep(1, "sdk start ok");
}

void SDK::OnIOSLogin(const std::string& uid) {
  LogCenter::Log(uid);
  ReportStep(5, "user loin ok");
  GameLuaAPI::Uid = uid;
  // This message carries only the user id, so a parameter left from an earlier login must not
  // survive beside the new Uid. LoginOK is called without arguments here, whereas OnSdkCallback
  // passes it the JSON text.
  GameLuaAPI::SdkLoginParam.clear();
  CallScript("LoginModule.LoginOK");
}

void SDK::login() { callSdkApi("sdkDoLogin", {}); }
void SDK::loginWx() { callSdkApi("sdkDoLoginWX", {}); }
void SDK::loginGoogle() { callSdkApi("sdkLoginGoogle", {}); }
void SDK::loginFB() { callSdkApi("sdkLoginFB", {}); }
void SDK::loginVisitor() { callSdkApi("sdkLoginVisitor", {}); }

void SDK::RecordEvent(const std::string& eventName, const std::string& eventParam, const std::string& eventContent) {
  callSdkApi("RecordEvent", {eventName, eventParam, eventContent});
}

// The local login state is dropped before the request and whatever the channel answers; with
// channel 0 this clearing is the only effect.
void SDK::logout() {
  GameLuaAPI::Uid.clear();
  GameLuaAPI::SdkLoginParam.clear();
  callSdkApi("SdkLoginOut", {});
}

void SDK::exit() {
  GameLuaAPI::Uid.clear();
  callSdkApi("exitSDK", {});
}

void SDK::submitRoleData(const std::string& keyName, const std::string& zoneId, const std::string& zoneName,
                         const std::string& roleId, const std::string& roleName, int64_t roleLevel, int64_t roleCTime,
                         int32_t balance, int32_t vip, const std::string& partyName, int64_t roleLevelMTime,
                         int32_t eventType) {
  // Logged even with channel 0. Building the line calls UUID(), so the first report may create and
  // store the installation id, or throw if no random bytes are available.
  Debug::Log(fmt::format(
      "[QuickSDK] submitRoleData keyName={}, zoneId={}, zoneName={}, roleId={}, roleName={}, roleLevel={}, "
      "roleCTime={}, balance={}, vip={}, partyName={}, roleLevelMTime={}, eventType={}, uid={}, sdkLoginParam={}, "
      "channel={}, channelId={}, uuid={}",
      keyName, zoneId, zoneName, roleId, roleName, roleLevel, roleCTime, balance, vip, partyName, roleLevelMTime,
      eventType, GameLuaAPI::Uid, GameLuaAPI::SdkLoginParam, GameLuaAPI::ChannelName(GameLuaAPI::Channel()),
      GameLuaAPI::ChannelID(), UUID()));
  if (!HasChannel()) return;
  // The order must match the indexes SDKManager::SubmitRoleData reads: zoneId is 0 and eventType
  // is 10. The 32-bit values are widened because SdkArg holds only texts and 64-bit integers; the
  // receiver checks their range again. keyName is logged but not sent.
  callSdkApi("submitRoleData", {zoneId, zoneName, roleId, roleName, roleLevel, roleCTime, int64_t{balance},
                                int64_t{vip}, partyName, roleLevelMTime, int64_t{eventType}});
}

void SDK::ShowWelfareOfficer() { callSdkApi("showWelfareOfficer", {}); }
void SDK::QuitGame() { callSdkApi("QuitGame", {}); }

void SDK::OpenUrl(const std::string& url) {
  if (!HasChannel() || url.empty()) return;
  Android::CurrentActivity().OpenUrl(url);
}

void SDK::SelectImage(const std::string& mParam) {
  if (!HasChannel()) return;
  Android::CurrentActivity().SelectImage(mParam);
}

void SDK::SendDataToSdk(const std::string& data) {
  if (!HasChannel()) return;
  Android::CurrentActivity().GetDataFromLua(data);
}

std::string SDK::DeviceToken() {
  if (!HasChannel()) return {};
  return Android::CurrentActivity().sdkDoDeviceToken();
}

// Looks in memory first, then in the preferences, and only then makes an id from 16 random bytes.
// The returned reference is to the static uuid_, not to a copy.
const std::string& SDK::UUID() {
  if (!uuid_.empty()) return uuid_;
  std::string stored = PlayerPrefs::GetString("UUID", "");
  if (!stored.empty()) {
    uuid_ = stored;
    return uuid_;
  }
  unsigned char bytes[16];
  // RAND_bytes returns 1 on success. Throwing here leaves uuid_ empty, so a later call tries
  // again.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("SDK.UUID: no random bytes available");
  const std::string id = HexEncode(bytes, sizeof bytes);
  try {
    PlayerPrefs::SetString("UUID", id);
    PlayerPrefs::Save();
  } catch (const std::exception& e) {
    // The id still serves this run; the next start makes another one.
    Debug::LogError(std::string("SDK.UUID: not stored: ") + e.what());
  }
  uuid_ = id;
  return uuid_;
}

void SDK::callSdkApi(const std::string& apiName, const std::vector<SdkArg>& args) {
  if (!HasChannel()) return;
  // The channel test comes first because Instance may create the manager object. It gives null
  // when there is no World, and the call is then dropped.
  SDKManager* m = SDKManager::Instance();
  if (m) m->callSdkApi(apiName, args);
}

void PollAndroid() { Android::CurrentActivity().Poll(DeliverAndroidMessage); }

// Exceptions derived from std::exception end here as one error line, so a failing message does not
// throw into the activity's Poll.
void DeliverAndroidMessage(const AndroidMessage& m) {
  try {
    GameObject* target = GameObject::Find(m.object);
    if (!target) {
      Debug::LogWarning("Android message " + m.method + " for a missing object " + m.object);
      return;
    }
    // The method name alone picks the component type. This name on an object without an SDKManager
    // falls through to the warning, even if the object has an SDK.
    if (m.method == "recieveMessageFromAndroid") {
      if (auto* manager = target->GetComponent<SDKManager>()) {
        manager->recieveMessageFromAndroid(m.text);
        return;
      }
    } else if (auto* sdk = target->GetComponent<SDK>()) {
      // The result is not needed, since an unknown method has already been warned about; returning
      // skips the second warning below.
      sdk->ReceiveAndroidMessage(m.method, m.text);
      return;
    }
    Debug::LogWarning("Android message " + m.method + ": no component on " + m.object + " receives it");
  } catch (const std::exception& e) {
    Debug::LogError("Android message " + m.method + ": " + e.what());
  }
}

}  // namespace lt
