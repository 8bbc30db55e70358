/*
 * Turns named API calls into numbered messages for the Android activity and routes the numbered
 * answers back to listeners. A call passes its argument checks in callSdkApi, registers a listener
 * under its message number with RegistCallback, and leaves through SendToAndroid. An answer enters
 * at recieveMessageFromAndroid, and Dowork uses its type to find the listener and its code to
 * choose the listener's method. The same number therefore has to be used for registering, sending
 * and dispatching. One live manager, held in instace, does this work, and Instance creates it on
 * demand.
 */
#include "host/sdk/sdk_manager.h"

#include <fmt/format.h>

#include <limits>

#include "engine/core/type_registry.h"
#include "engine/platform/android_activity.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "host/script/host_objects.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/json_text.h"

namespace lt {
namespace {

using sdkjson::Json;

// The arguments of one API call, checked for count and kinds before anything is done.
class Args {
 public:
  Args(const std::string& api, const std::vector<SdkArg>& args) : api_(api), args_(args) {}
  // Must succeed before Text, Int or Int32 is called, because those index the vector without a
  // bounds check.
  bool Count(size_t n) const {
    if (args_.size() == n) return true;
    Debug::LogError(fmt::format("callSdkApi {}: expected {} arguments, got {}", api_, n, args_.size()));
    return false;
  }
  bool Text(size_t i, std::string& out) const {
    if (auto* s = std::get_if<std::string>(&args_[i])) {
      out = *s;
      return true;
    }
    // Positions are counted from one in the message, so index 0 is reported as argument 1.
    Debug::LogError(fmt::format("callSdkApi {}: argument {} is not a text", api_, i + 1));
    return false;
  }
  bool Int(size_t i, int64_t& out) const {
    if (auto* v = std::get_if<int64_t>(&args_[i])) {
      out = *v;
      return true;
    }
    Debug::LogError(fmt::format("callSdkApi {}: argument {} is not an integer", api_, i + 1));
    return false;
  }
  bool Int32(size_t i, int32_t& out) const {
    int64_t v = 0;
    if (!Int(i, v)) return false;
    // The range is tested on the 64-bit value, before the cast could change it: 2147483647 passes
    // and 2147483648 is refused. On failure out keeps its old value.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      Debug::LogError(fmt::format("callSdkApi {}: argument {} is out of the 32-bit range", api_, i + 1));
      return false;
    }
    out = static_cast<int32_t>(v);
    return true;
  }

 private:
  const std::string& api_;
  const std::vector<SdkArg>& args_;
};

}  // namespace

void SDKManager::RegisterType() {
  if (TypeRegistry::Get().Find("SDKManager")) return;
  TypeBuilder<SDKManager>("SDKManager", Behaviour::StaticType).Factory();
}

// Returns the live manager or creates one on a new object; null when there is no World to hold it.
// The new manager is returned through instace, which Awake sets, so this relies on AddComponent
// having run Awake by the time it returns.
SDKManager* SDKManager::Instance() {
  if (instace && instace->gameObject()) return instace;
  if (!World::Exists()) return nullptr;
  Handle<GameObject> go = GameObject::Create("SDKManager");
  go->AddComponent<SDKManager>();
  return instace;
}

void SDKManager::Awake() {
  // The first manager stays and survives scene loads, so its registered listeners are not lost
  // with a scene.
  if (!instace) {
    instace = this;
    World::Current().DontDestroyOnLoad(gameObject());
  } else if (instace != this) {
    // A later manager removes itself with its object; on the boot object, which the host
    // keeps, only the manager goes.
    if (gameObject() == BootObject())
      Destroy(this);
    else
      Destroy(gameObject());
  }
  // Registered at start so that a logout message finds a listener even when no Logout call came
  // before it. As a present key keeps its first listener, later Logout calls go on using this one.
  RegistCallback(11, std::make_shared<LoginOutListener>());
}

// The comparison with instace keeps a surplus manager, which Awake has marked for destruction,
// from polling as well.
void SDKManager::Update() {
  // The SDK component polls the activity; while there is none, the live manager does.
  if (!SDK::instance && instace == this) PollAndroid();
}

void SDKManager::OnDestroy() {
  // A surplus manager being destroyed must not clear the reference to the live one.
  if (instace == this) instace = nullptr;
}

// The names are matched exactly and form the contract with the static operations of SDK. Calls
// with arguments are checked completely before a listener is registered or a message sent, so a
// bad call has no effect beyond its log lines.
void SDKManager::callSdkApi(const std::string& apiName, const std::vector<SdkArg>& args) {
  Debug::Log("apiName:" + apiName);
  Args a(apiName, args);
  if (apiName == "sdkDoLogin") {
    Login(std::make_shared<LoginListener>());
  } else if (apiName == "exitSDK") {
    Exit(std::make_shared<ExitListener>());
  } else if (apiName == "SdkLoginOut") {
    Logout(std::make_shared<LoginOutListener>());
  } else if (apiName == "showWelfareOfficer") {
    ShowWelfareOfficer();
  } else if (apiName == "SwitchAccountLogin") {
    SwitchAccountLogin(std::make_shared<SwitchAccountLoginListener>());
  } else if (apiName == "submitRoleData") {
    SubmitRoleData(args);
  } else if (apiName == "showRewordAd") {
    std::string t[8];
    if (!a.Count(8)) return;
    for (size_t i = 0; i < 8; ++i)
      if (!a.Text(i, t[i])) return;
    // Set only once all eight texts have passed, and before the request goes out. It holds the
    // first argument, the one sent as cp_order_id.
    luaParam = t[0];
    RewardVideoAd(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], std::make_shared<RewardVideoListener>());
  } else if (apiName == "UMeng") {
    std::string t[4];
    if (!a.Count(4)) return;
    for (size_t i = 0; i < 4; ++i)
      if (!a.Text(i, t[i])) return;
    SendUMengEvent(t[0], t[1], t[2], t[3]);
  }
  // "agreement", "init" and every other name: the line above only.
}

void SDKManager::SubmitRoleData(const std::vector<SdkArg>& args) {
  Args a("submitRoleData", args);
  std::string zoneId, zoneName, roleId, roleName, partyName;
  int64_t roleLevel = 0, roleCTime = 0, roleLevelMTime = 0;
  int32_t balance = 0, vip = 0, eventType = 0;
  // Count comes first because the later checks index up to 10. The chain stops at the first
  // failure, so a rejected report leaves all the last* fields as they were.
  if (!a.Count(11) || !a.Text(0, zoneId) || !a.Text(1, zoneName) || !a.Text(2, roleId) || !a.Text(3, roleName) ||
      !a.Int(4, roleLevel) || !a.Int(5, roleCTime) || !a.Int32(6, balance) || !a.Int32(7, vip) ||
      !a.Text(8, partyName) || !a.Int(9, roleLevelMTime) || !a.Int32(10, eventType))
    return;
  lastRoleId = roleId;
  lastRoleName = roleName;
  lastServerId = zoneId;
  lastServerName = zoneName;
  // A level of zero or less does not replace the last known one. After a report with level 12, one
  // with level 0 keeps 12, and the log line below shows 12, while the calls in the switch still
  // pass the reported 0.
  if (roleLevel > 0) lastRoleLevel = roleLevel;
  Debug::Log(fmt::format(
      "[QuickSDK] callSdkApi submitRoleData eventType={}, serverId={}, serverName={}, roleId={}, roleName={}, "
      "roleLevel={}, roleCTime={}, balance={}, vip={}, partyName={}",
      eventType, zoneId, zoneName, roleId, roleName, lastRoleLevel, roleCTime, balance, vip, partyName));
  // Event types are not message types: 2 goes out as message 7, 3 as message 14 and 4 as message
  // 4. Any other event type updates the last* fields and is logged, but sends nothing.
  switch (eventType) {
    case 2:
      CreateRole(zoneId, zoneName, roleId, roleName, roleLevel, roleCTime, balance, vip, partyName);
      break;
    case 3:
      EnterRole(zoneId, zoneName, roleId, roleName, roleLevel, roleCTime, balance, vip, partyName);
      break;
    case 4: {
      // LevelLog takes a 32-bit level, so the value is clamped rather than cut: 3000000000 becomes
      // 2147483647, where a bare cast would give -1294967296.
      int64_t level = roleLevel;
      if (level > std::numeric_limits<int32_t>::max()) level = std::numeric_limits<int32_t>::max();
      if (level < std::numeric_limits<int32_t>::min()) level = std::numeric_limits<int32_t>::min();
      // The party name travels as extendParams, and the role comes before the server here, the
      // reverse of the order in CreateRole and EnterRole.
      LevelLog(roleId, roleName, zoneId, zoneName, static_cast<int32_t>(level), partyName);
      break;
    }
    default:
      break;
  }
}

void SDKManager::Agreement(std::shared_ptr<IAgreementListener> callback) {
  RegistCallback(0, std::move(callback));
  SendToAndroid(0, "");
}

void SDKManager::Init(const std::string& productCode, const std::string& productKey) {
  Json j;
  j["productCode"] = productCode;
  j["productKey"] = productKey;
  SendToAndroid(1, sdkjson::Text(j));
}

// The listener is registered before the message is sent, so that an answer can find it. The other
// requests with a callback keep the same order. A repeated Login keeps the listener of the first
// one.
void SDKManager::Login(std::shared_ptr<ILoginListener> callback) {
  RegistCallback(2, std::move(callback));
  SendToAndroid(2, "");
}

void SDKManager::SwitchAccountLogin(std::shared_ptr<ISwitchAccountLoginListener> callback) {
  RegistCallback(6, std::move(callback));
  SendToAndroid(6, "");
}

// Awake has already filled key 11, so the callback given here is stored only if that entry was
// removed. Passing null removes the entry, and later logout messages are then ignored.
void SDKManager::Logout(std::shared_ptr<ILoginOutListener> callback) {
  RegistCallback(11, std::move(callback));
  SendToAndroid(11, "");
}

void SDKManager::Exit(std::shared_ptr<IExitListener> callback) {
  RegistCallback(5, std::move(callback));
  SendToAndroid(5, "");
}

void SDKManager::ShowWelfareOfficer() { SendToAndroid(WelfareOfficerMessageType, ""); }

// Builds the one JSON layout shared by CreateRole, LoginRole and EnterRole, which differ only in
// the message type: 7, 8 and 14. The server id and name are written twice, under the zone keys and
// the server keys. The party id, gender, power and profession entries are constants, not data of
// the role.
void SDKManager::SendRole(int32_t type, const std::string& serverId, const std::string& serverName,
                          const std::string& roleId, const std::string& roleName, int64_t roleLevel,
                          int64_t roleCreateTime, int32_t balance, int32_t vipLevel, const std::string& partyName) {
  Json j;
  j["roleId"] = roleId;
  j["roleName"] = roleName;
  j["zoneId"] = serverId;
  j["zoneName"] = serverName;
  j["serverId"] = serverId;
  j["serverName"] = serverName;
  j["balance"] = balance;
  j["vip"] = vipLevel;
  j["roleLevel"] = roleLevel;
  j["partyId"] = "1100";
  j["partyName"] = partyName;
  j["roleCTime"] = roleCreateTime;
  j["roleGender"] = "男";
  j["rolePower"] = "1";
  j["partyRoleId"] = "1100";
  j["partyRoleName"] = "帮主";
  j["professionId"] = "1";
  j["professionName"] = "法师";
  j["riendlist"] = "无";
  SendToAndroid(type, sdkjson::Text(j));
}

void SDKManager::CreateRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                            const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                            int32_t vipLevel, const std::string& partyName) {
  SendRole(7, serverId, serverName, roleId, roleName, roleLevel, roleCreateTime, balance, vipLevel, partyName);
}
void SDKManager::LoginRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                           const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                           int32_t vipLevel, const std::string& partyName) {
  SendRole(8, serverId, serverName, roleId, roleName, roleLevel, roleCreateTime, balance, vipLevel, partyName);
}
void SDKManager::EnterRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                           const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                           int32_t vipLevel, const std::string& partyName) {
  SendRole(14, serverId, serverName, roleId, roleName, roleLevel, roleCreateTime, balance, vipLevel, partyName);
}

void SDKManager::LevelLog(const std::string& roleId, const std::string& roleName, const std::string& serverId,
                          const std::string& serverName, int32_t level, const std::string& extendParams) {
  Json j;
  j["roleId"] = roleId;
  j["roleName"] = roleName;
  j["serverId"] = serverId;
  j["serverName"] = serverName;
  j["level"] = level;
  j["extendParams"] = extendParams;
  SendToAndroid(4, sdkjson::Text(j));
}

void SDKManager::RewardVideoAd(const std::string& cp_order_id, const std::string& goods_id,
                               const std::string& goods_name, const std::string& role_id, const std::string& role_name,
                               const std::string& server_id, const std::string& server_name,
                               const std::string& extendParams, std::shared_ptr<IRewardVideoAdListener> callback) {
  // One registration serves the whole course of an ad, from shown to closed, because Dowork leaves
  // the listener in the list after each message.
  RegistCallback(9, std::move(callback));
  Json j;
  j["cp_order_id"] = cp_order_id;
  j["goods_id"] = goods_id;
  j["goods_name"] = goods_name;
  j["role_id"] = role_id;
  j["role_name"] = role_name;
  j["server_id"] = server_id;
  j["server_name"] = server_name;
  j["extendParams"] = extendParams;
  SendToAndroid(9, sdkjson::Text(j));
}

void SDKManager::SendUMengEvent(const std::string& action_name, const std::string& param1, const std::string& param2,
                                const std::string& param3) {
  Json j;
  j["action_name"] = action_name;
  j["param1"] = param1;
  j["param2"] = param2;
  j["param3"] = param3;
  SendToAndroid(12, sdkjson::Text(j));
}

// Adds, keeps or removes, but does not replace. With key 2 absent, listener A is stored; a later B
// is ignored; null erases A; only then can B be stored. Changing a listener therefore takes two
// calls.
void SDKManager::RegistCallback(int32_t key, std::shared_ptr<IListenerBase> callback) {
  auto it = sdk_callback_list.find(key);
  if (it == sdk_callback_list.end()) {
    // A missing listener under an absent key stores nothing: an empty entry would keep every
    // later listener out of the key.
    if (callback) sdk_callback_list.emplace(key, std::move(callback));
  } else if (!callback) {
    sdk_callback_list.erase(it);
  }
  // A present key keeps its first listener.
}

void SDKManager::SendToAndroid(int32_t type, const std::string& msg) {
  // With channel 0 the message is dropped, but a listener registered just before stays in the
  // list.
  if (GameLuaAPI::Channel() == 0) return;
  Debug::Log(fmt::format("[QuickSDK] SendToAndroid type={}, msg={}", type, msg));
  Android::CurrentActivity().ReciveMessageFromVelt(type, msg);
}

void SDKManager::recieveMessageFromAndroid(const std::string& data) {
  Debug::Log("-------接收android消息------" + data);
  auto parsed = sdkjson::Parse(data);
  if (!parsed || !parsed->is_object()) {
    Debug::LogError("recieveMessageFromAndroid: not a JSON object: " + data);
    return;
  }
  const Json& j = *parsed;
  auto type = j.contains("type") ? sdkjson::Int32OrDigits(j["type"]) : std::nullopt;
  auto code = j.contains("code") ? sdkjson::Int32OrDigits(j["code"]) : std::nullopt;
  if (!type || !code) {
    Debug::LogError(std::string("recieveMessageFromAndroid: \"") + (!type ? "type" : "code") +
                    "\" is not a decimal integer: " + data);
    return;
  }
  std::string msg;
  // An absent or null "msg" counts as an empty text, while any other non-string value rejects the
  // whole message. For example, type 2 with code 1 and no "msg" reaches Dowork as (2, 1, "") and
  // ends in onCancel.
  if (j.contains("msg") && !j["msg"].is_null()) {
    if (!j["msg"].is_string()) {
      Debug::LogError("recieveMessageFromAndroid: \"msg\" is not a text: " + data);
      return;
    }
    msg = j["msg"].get<std::string>();
  }
  Dowork(*type, *code, msg);
}

void SDKManager::Dowork(int32_t type, int32_t code, const std::string& msg) {
  // Handled ahead of the listener lookup, so it works with nothing registered; code and msg play
  // no part.
  if (type == 13) {
    CallScript("Main_OnConnectClose");
    return;
  }
  auto it = sdk_callback_list.find(type);
  if (it == sdk_callback_list.end() || !it->second) return;
  // Hold the listener: a script reached from it may register or clear listeners.
  std::shared_ptr<IListenerBase> l = it->second;
  // Generic because it is used with several listener interfaces. The pointer is null when the
  // listener stored under this type does not implement the expected interface, and the message is
  // then ignored, as are codes other than 0 and 1.
  auto plain = [&](auto* p) {
    if (!p) return;
    if (code == 0)
      p->onSuccess();
    else if (code == 1)
      p->onFailed(msg);
  };
  // Kept apart from plain because the codes differ: here 1 is a cancel and 2 a failure, while
  // plain takes 1 as the failure. Success also hands msg to the listener.
  auto login = [&](auto* p) {
    if (!p) return;
    if (code == 0)
      p->onSuccess(msg);
    else if (code == 1)
      p->onCancel();
    else if (code == 2)
      p->onFailed(msg);
  };
  // The cases repeat the numbers used with RegistCallback, so a new kind of request with a
  // listener needs its own case here.
  switch (type) {
    case 1:
      plain(dynamic_cast<IInitListener*>(l.get()));
      break;
    case 2:
      login(dynamic_cast<ILoginListener*>(l.get()));
      break;
    case 5:
      plain(dynamic_cast<IExitListener*>(l.get()));
      break;
    case 6:
      login(dynamic_cast<ISwitchAccountLoginListener*>(l.get()));
      break;
    case 11:
      plain(dynamic_cast<ILoginOutListener*>(l.get()));
      break;
    case 9:
      if (auto* ad = dynamic_cast<IRewardVideoAdListener*>(l.get())) {
        // The codes here name stages of the ad rather than success or failure, so neither helper
        // above fits; only code 4 passes msg on.
        switch (code) {
          case 0:
            ad->onAdShow();
            break;
          case 1:
            ad->onVideoComplete();
            break;
          case 2:
            ad->onAdVideoBarClick();
            break;
          case 3:
            ad->onSkippedVideo();
            break;
          case 4:
            ad->onError(msg);
            break;
          case 5:
            ad->onAdClose();
            break;
          default:
            break;
        }
      }
      break;
    default:
      break;  // type 0 and unlisted types: no listener is called
  }
}

}  // namespace lt
