// GameLuaAPI: the static class through which scripts reach the channel SDK bridge and a few
// device facts, and the login state the bridge fills in (Uid, SdkLoginParam, LoginType) with
// two free texts kept for the scripts (Fauth, LoginUserJson).
//
// Invariants:
//   * The channel is the build's constant kBuildChannel; 0 means no channel, and then no call
//     reaches the Android side. SetChannel exists for builds and tests without a channel; it
//     is not offered to scripts.
//   * The texts live for the whole process; only the bridge's login, switch, logout and exit
//     handling and the scripts change them.
//   * Frame thread only.
#pragma once

#include <cstdint>
#include <string>

namespace lt {

class GameObject;
class Transform;

class GameLuaAPI {
 public:
  static constexpr int32_t kBuildChannel = 809;

  static inline std::string Uid;
  static inline std::string SdkLoginParam;
  static inline int32_t LoginType = 0;
  static inline std::string Fauth;
  static inline std::string LoginUserJson;

  static int32_t Channel() { return channel_; }
  static int32_t ChannelID() { return channel_; }
  // The channel's enumeration name: "eChannel_809", "eChannel_None" for 0.
  static std::string ChannelName(int32_t channel);
  static void SetChannel(int32_t channel) { channel_ = channel; }

  static std::string getUUID();
  static std::string getDeviceToken();
  static void SDKLogin();
  static void SDKLoginWX();
  static void SDKLogOut();
  static void SDKLoginOut();
  static void SDKRecordtEvent(const std::string& eventName, const std::string& eventParam,
                              const std::string& eventContent);
  static void ShowWelfareOfficer();
  static void QuitGame();
  static void submitRoleData(const std::string& keyName, const std::string& zoneId, const std::string& zoneName,
                             const std::string& roleId, const std::string& roleName, int64_t roleLevel,
                             int64_t roleCTime, int32_t balance, int32_t vip, const std::string& partyName,
                             int64_t roleLevelMTime, int32_t eventType);
  static void SetRoleData(const std::string&, const std::string&, int64_t, const std::string&, const std::string&) {}
  static void SendDataToSdk(const std::string& str);
  static void OpenUrl(const std::string& url);
  static void SelectImage(const std::string& func);
  static void EnterCenter() {}
  static std::string SDKGetPhoneInfo() { return {}; }
  static std::string GetPlatformManifestValue(const std::string&) { return {}; }
  static bool IsIPhoneX() { return false; }
  static bool IsAndroidEmulator() { return false; }
  static std::string GetDeviceModel();
  static void SetPosition(GameObject* o, float x, float y, float z);
  static void SetPosition(Transform* t, float x, float y, float z);
  static float VoiceGetFileParam() { return 0.0f; }

 private:
  static inline int32_t channel_ = kBuildChannel;
};

}  // namespace lt
