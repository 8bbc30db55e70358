/*
 * Implements the static calls scripts use to reach the channel SDK. Most of them pass their
 * arguments straight to SDK and keep nothing here; the device model comes from Device, and the
 * position setters act directly on scene objects.
 */
#include "host/sdk/game_lua_api.h"

#include <stdexcept>

#include "engine/platform/device.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "host/sdk/sdk.h"

namespace lt {

std::string GameLuaAPI::ChannelName(int32_t channel) {
  // Only 0 has a special name; other numbers are appended as they are, so 809 gives
  // "eChannel_809".
  return channel == 0 ? "eChannel_None" : "eChannel_" + std::to_string(channel);
}

std::string GameLuaAPI::getUUID() { return SDK::UUID(); }
std::string GameLuaAPI::getDeviceToken() { return SDK::DeviceToken(); }
void GameLuaAPI::SDKLogin() { SDK::login(); }
void GameLuaAPI::SDKLoginWX() { SDK::loginWx(); }
void GameLuaAPI::SDKLogOut() { SDK::logout(); }
// Does the same as SDKLogOut; both names are bound for scripts.
void GameLuaAPI::SDKLoginOut() { SDK::logout(); }
void GameLuaAPI::SDKRecordtEvent(const std::string& eventName, const std::string& eventParam,
                                 const std::string& eventContent) {
  SDK::RecordEvent(eventName, eventParam, eventContent);
}
void GameLuaAPI::ShowWelfareOfficer() { SDK::ShowWelfareOfficer(); }
void GameLuaAPI::QuitGame() { SDK::QuitGame(); }
void GameLuaAPI::submitRoleData(const std::string& keyName, const std::string& zoneId, const std::string& zoneName,
                                const std::string& roleId, const std::string& roleName, int64_t roleLevel,
                                int64_t roleCTime, int32_t balance, int32_t vip, const std::string& partyName,
                                int64_t roleLevelMTime, int32_t eventType) {
  // The order must match SDK::submitRoleData: many neighbouring parameters share a type, so two
  // swapped arguments would still compile.
  SDK::submitRoleData(keyName, zoneId, zoneName, roleId, roleName, roleLevel, roleCTime, balance, vip, partyName,
                      roleLevelMTime, eventType);
}
void GameLuaAPI::SendDataToSdk(const std::string& str) { SDK::SendDataToSdk(str); }
void GameLuaAPI::OpenUrl(const std::string& url) { SDK::OpenUrl(url); }
void GameLuaAPI::SelectImage(const std::string& func) { SDK::SelectImage(func); }
std::string GameLuaAPI::GetDeviceModel() { return Device::Model(); }

void GameLuaAPI::SetPosition(GameObject* o, float x, float y, float z) {
  // A null object is reported as an exception before it is dereferenced; the overload for
  // Transform does the same.
  if (!o) throw std::invalid_argument("no scene object");
  o->transform()->set_position(Vector3(x, y, z));
}
void GameLuaAPI::SetPosition(Transform* t, float x, float y, float z) {
  if (!t) throw std::invalid_argument("no transform");
  t->set_position(Vector3(x, y, z));
}

}  // namespace lt
