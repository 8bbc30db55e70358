/*
 * Translates results from the SDK side into JSON messages for SDK::OnSdkCallback. Each message
 * starts with a type naming the operation (0 agreement, 1 init, 2 login, 5 exit, 6 account switch,
 * 9 reward video, 11 logout) and a code for its outcome. Plain results go through Simple, while
 * login and switch results first have their fields read by ReadLogin. The listeners keep no state;
 * the ad id comes from the SDK manager.
 */
#include "host/sdk/listeners.h"

#include "engine/core/log.h"
#include "host/sdk/json_text.h"
#include "host/sdk/sdk.h"
#include "host/sdk/sdk_manager.h"

namespace lt {
namespace {

using sdkjson::Json;

// Json is an ordered type, so keys appear in insertion order: type and code come first, and
// callers append the rest.
Json Head(int type, int code) {
  Json j;
  j["type"] = type;
  j["code"] = code;
  return j;
}

void Deliver(const Json& j) { SDK::OnSdkCallback(sdkjson::Text(j)); }

void Simple(int type, int code, const std::string& msg) {
  Json j = Head(type, code);
  j["msg"] = msg;
  Deliver(j);
}

// "id" and "sdkLoginParam" of a login result; nullopt with `why` when msg is not such JSON.
std::optional<std::pair<std::string, std::string>> ReadLogin(const std::string& msg, std::string& why) {
  // Parse reports malformed text as nullopt instead of throwing, so bad input ends up in `why`.
  auto parsed = sdkjson::Parse(msg);
  if (!parsed || !parsed->is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  const Json& j = *parsed;
  for (const char* key : {"id", "sdkLoginParam"}) {
    // The contains test must come first: operator[] on a const JSON object does not allow a
    // missing key.
    if (!j.contains(key) || !j[key].is_string()) {
      why = std::string("\"") + key + "\" is not a string";
      return std::nullopt;
    }
  }
  return std::make_pair(j["id"].get<std::string>(), j["sdkLoginParam"].get<std::string>());
}

}  // namespace

void InitListener::onSuccess() { Simple(1, 0, "init success"); }
void InitListener::onFailed(const std::string& msg) { Simple(1, 1, msg); }
void AgreementListener::onSuccess() { Simple(0, 0, "init success"); }
void AgreementListener::onFailed(const std::string& msg) { Simple(0, 1, msg); }
void ExitListener::onSuccess() { Simple(5, 0, "exit success"); }
void ExitListener::onFailed(const std::string& msg) { Simple(5, 1, msg); }
void LoginOutListener::onSuccess() { Simple(11, 0, "logout success"); }
void LoginOutListener::onFailed(const std::string& msg) { Simple(11, 1, msg); }

void LoginListener::onSuccess(const std::string& msg) {
  Debug::Log("login param:" + msg);
  std::string why;
  auto fields = ReadLogin(msg, why);
  if (!fields) {
    Debug::LogError("login result refused: " + why + ": " + msg);
    return;
  }
  Json j = Head(2, 0);
  j["id"] = fields->first;
  j["sdkLoginParam"] = fields->second;
  Deliver(j);
}

// Both text keys are still sent, empty, so a cancelled login has the same shape as a successful
// one.
void LoginListener::onCancel() {
  Json j = Head(2, 1);
  j["id"] = "";
  j["sdkLoginParam"] = "";
  Deliver(j);
}

// The failure text travels in both fields, since this message has no "msg" key.
void LoginListener::onFailed(const std::string& msg) {
  Json j = Head(2, 2);
  j["id"] = msg;
  j["sdkLoginParam"] = msg;
  Deliver(j);
}

// Unlike a login, an unreadable result is still delivered with code 0: the whole text becomes "id"
// and "sdkLoginParam" is empty. "msg" carries the raw text either way.
void SwitchAccountLoginListener::onSuccess(const std::string& msg) {
  Debug::Log("switch account param:" + msg);
  Json j = Head(6, 0);
  j["msg"] = msg;
  std::string why;
  auto fields = ReadLogin(msg, why);
  if (fields) {
    j["id"] = fields->first;
    j["sdkLoginParam"] = fields->second;
  } else {
    Debug::LogWarning("switch account parse failed:" + why);
    j["id"] = msg;
    j["sdkLoginParam"] = "";
  }
  Deliver(j);
}

void SwitchAccountLoginListener::onCancel() { Simple(6, 1, "logout cancel"); }
void SwitchAccountLoginListener::onFailed(const std::string& msg) { Simple(6, 2, msg); }

void RewardVideoListener::onAdShow() {
  SDKManager* m = SDKManager::instace;
  Json j = Head(9, 1);
  j["adverID"] = m ? m->luaParam : std::string();
  j["isSucceed"] = true;
  // The id is cleared after it is copied into the message but before delivery, so a value set
  // during the callback is not wiped. A close that follows with no new id reports an empty
  // adverID.
  if (m) m->luaParam.clear();
  Deliver(j);
}

void RewardVideoListener::onAdClose() {
  SDKManager* m = SDKManager::instace;
  Json j = Head(9, 0);
  j["adverID"] = m ? m->luaParam : std::string();
  j["isSucceed"] = false;
  Deliver(j);
}

// Errors are only logged; no callback message is sent.
void RewardVideoListener::onError(const std::string& msg) { Debug::Log(msg); }

}  // namespace lt
