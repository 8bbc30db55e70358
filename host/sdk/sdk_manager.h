// SDKManager: the behaviour component, on a scene object of its own named "SDKManager", that
// turns API names into numbered bridge messages to the current Android activity, keeps one
// listener per message type, and turns the activity's reply JSON texts into listener calls.
//
// Invariants:
//   * The first SDKManager created is the live one (instace); its object survives scene
//     loads. A later one destroys its own object. Every one registers a LoginOutListener
//     under type 11 when created, so a logout started on the Android side reaches the scripts.
//   * Each key keeps the first listener registered for it; registering a missing listener
//     under a present key clears the entry; the map otherwise only grows.
//   * Nothing reaches the Android side while the channel is 0.
//   * A reply whose "type" or "code" is not a decimal integer, that is not JSON, or whose
//     "msg" is not a text, writes an error line and changes nothing.
//   * Frame thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "host/sdk/listeners.h"
#include "host/sdk/sdk.h"

namespace lt {

class SDKManager : public Behaviour {
  LT_OBJECT(SDKManager)
 public:
  static constexpr int32_t WelfareOfficerMessageType = 15;

  std::string luaParam;
  std::map<int32_t, std::shared_ptr<IListenerBase>> sdk_callback_list;
  int64_t lastRoleLevel = 1;
  std::string lastRoleId = "0";
  std::string lastRoleName = "0";
  std::string lastServerId = "0";
  std::string lastServerName = "0";

  static inline SDKManager* instace = nullptr;
  // The live manager; creates the "SDKManager" object when there is none.
  static SDKManager* Instance();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void callSdkApi(const std::string& apiName, const std::vector<SdkArg>& args);
  void Agreement(std::shared_ptr<IAgreementListener> callback);
  void Init(const std::string& productCode, const std::string& productKey);
  void Login(std::shared_ptr<ILoginListener> callback);
  void SwitchAccountLogin(std::shared_ptr<ISwitchAccountLoginListener> callback);
  void Logout(std::shared_ptr<ILoginOutListener> callback);
  void Exit(std::shared_ptr<IExitListener> callback);
  void ShowWelfareOfficer();
  void CreateRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                  const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                  int32_t vipLevel, const std::string& partyName);
  void EnterRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                 const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                 int32_t vipLevel, const std::string& partyName);
  void LoginRole(const std::string& serverId, const std::string& serverName, const std::string& roleId,
                 const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                 int32_t vipLevel, const std::string& partyName);
  void LevelLog(const std::string& roleId, const std::string& roleName, const std::string& serverId,
                const std::string& serverName, int32_t level, const std::string& extendParams);
  void RewardVideoAd(const std::string& cp_order_id, const std::string& goods_id, const std::string& goods_name,
                     const std::string& role_id, const std::string& role_name, const std::string& server_id,
                     const std::string& server_name, const std::string& extendParams,
                     std::shared_ptr<IRewardVideoAdListener> callback);
  void SendUMengEvent(const std::string& action_name, const std::string& param1, const std::string& param2,
                      const std::string& param3);
  void RegistCallback(int32_t key, std::shared_ptr<IListenerBase> callback);
  void SendToAndroid(int32_t type, const std::string& msg);
  void recieveMessageFromAndroid(const std::string& data);
  void Dowork(int32_t type, int32_t code, const std::string& msg);

  static void RegisterType();

 private:
  void SubmitRoleData(const std::vector<SdkArg>& args);
  void SendRole(int32_t type, const std::string& serverId, const std::string& serverName, const std::string& roleId,
                const std::string& roleName, int64_t roleLevel, int64_t roleCreateTime, int32_t balance,
                int32_t vipLevel, const std::string& partyName);
};

}  // namespace lt
