// SDK: the behaviour component of the channel SDK bridge that the boot object carries. It
// keeps a static reference to itself, offers the static operations of the bridge (login,
// logout, exit, role reports, the activity calls, the installation id and the fixed device
// facts), receives the messages the Android side addresses to it by method name, and turns
// callback JSON texts into calls of the script functions.
//
// Each frame its Update polls the current Android activity, so every message from the Android
// side reaches its component on the frame thread (the SDK manager polls instead while no SDK
// component exists).
//
// Invariants:
//   * Bad input from the Android side (a text that is not JSON, a "type" or "code" that is
//     not an integer, an "id" or "sdkLoginParam" that is not a string) writes one error line
//     naming the method and changes nothing.
//   * A script error raised by a called script function is logged with its traceback and
//     ends the handling of that one message only.
//   * The installation id is read once per run and is the same for every caller; a new one is
//     stored in the preferences store before it is handed out.
//   * Frame thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/scene/component.h"

namespace lt {

struct AndroidMessage;

// An argument of callSdkApi: a text or an integer.
using SdkArg = std::variant<std::string, int64_t>;

class SDK : public Behaviour {
  LT_OBJECT(SDK)
 public:
  static inline SDK* instance = nullptr;
  static inline std::string uuid_;
  static inline bool escapeUp = false;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Android to host, by method name; false (and a warning) for a method this component lacks.
  bool ReceiveAndroidMessage(const std::string& method, const std::string& text);
  static void OnSdkCallback(const std::string& jsonstr);
  static void ImageHandle(const std::string& info);
  static void ScreenShot(const std::string& name);
  static void GetSdkStringToken(const std::string& str);
  static void GetSdkTwoStr(const std::string& str);
  static void RunLuaFunction(const std::string& message);
  static void SetLoginType(const std::string& type);
  static void SetSdkParam(const std::string& param);
  static void OnIOSInit(const std::string& message);
  static void OnIOSLogin(const std::string& uid);

  // Static operations.
  static void login();
  static void loginWx();
  static void loginGoogle();
  static void loginFB();
  static void loginVisitor();
  static void RecordEvent(const std::string& eventName, const std::string& eventParam, const std::string& eventContent);
  static void logout();
  static void exit();
  static void submitRoleData(const std::string& keyName, const std::string& zoneId, const std::string& zoneName,
                             const std::string& roleId, const std::string& roleName, int64_t roleLevel,
                             int64_t roleCTime, int32_t balance, int32_t vip, const std::string& partyName,
                             int64_t roleLevelMTime, int32_t eventType);
  static void setRoleData(const std::string&, const std::string&, int64_t, const std::string&, const std::string&) {}
  static void ShowWelfareOfficer();
  static void QuitGame();
  static void OpenUrl(const std::string& url);
  static void SelectImage(const std::string& mParam);
  static void SendDataToSdk(const std::string& data);
  static std::string DeviceToken();
  static const std::string& UUID();
  static std::string getNetWorkType() { return "WIFI"; }
  static int64_t getAvailableInternalMemorySize() { return 2147483647; }
  static int64_t getAvailableExternalMemorySize() { return 2147483647; }
  static int64_t getTotalInternalMemorySize() { return 2147483647; }
  static int64_t getTotalExternalMemorySize() { return 2147483647; }
  static std::string getPhoneInfo() { return {}; }
  static std::string GetPlatformManifestValue(const std::string&) { return {}; }
  static bool isEmulator() { return false; }
  static void I4EnterCenter() {}
  static void callSdkApi(const std::string& apiName, const std::vector<SdkArg>& args);

  // Start-up step reports go through the StepReports service (host/sdk/sdk_services.h; not
  // wired: dropped).
  static void ReportStep(int step, const std::string& desc);

  static void RegisterType();
};

// Polls the current Android activity and hands each message to the component it names.
void PollAndroid();
// Delivers one message: the scene object by name, then the component that has the method.
void DeliverAndroidMessage(const AndroidMessage& m);

// Calls a script function by dotted name; a script error is logged (with its traceback) and
// stops here. Used for every call the bridge and the voice layer make into the scripts.
template <class... A>
void CallScript(const std::string& name, A&&... args);

}  // namespace lt

#include "host/sdk/sdk_call_script.h"
