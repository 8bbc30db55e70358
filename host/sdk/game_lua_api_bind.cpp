// The script API of the channel SDK bridge: GameLuaAPI, eChannel, and Application.Quit (ending
// the application is the channel's exit flow).
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/errors.h"
#include "bind/lua_state.h"
#include "engine/platform/device.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/register_sdk.h"

namespace lt {

void RegisterSdkClasses(LuaState& lua) {
  lua_State* L = lua.L();
  using S = const std::string&;
  // The channel names are build data: the build's own channel and none.
  bind::Enum(L, "eChannel", {{"eChannel_None", 0}, {"eChannel_809", static_cast<double>(GameLuaAPI::kBuildChannel)}});
  // Ending the application is the platform's: the frame loop honours the request after the
  // frame. The optional code is the exit status lanthorn ends with (0 when left out).
  bind::Namespace(L, "Application").Static("Quit", [](std::optional<int> code) {
    if (code && (*code < 0 || *code > 255))
      throw bind::ArgError("the exit status must be 0 to 255, got " + std::to_string(*code));
    Device::RequestQuit(code.value_or(0));
  });
  bind::Class<GameLuaAPI>(L, "GameLuaAPI")
      .StaticProperty("Channel", [] { return GameLuaAPI::Channel(); })
      .StaticProperty("ChannelID", [] { return GameLuaAPI::ChannelID(); })
      .StaticField("Uid", &GameLuaAPI::Uid)
      .StaticField("SdkLoginParam", &GameLuaAPI::SdkLoginParam)
      .StaticField("LoginType", &GameLuaAPI::LoginType)
      .StaticField("Fauth", &GameLuaAPI::Fauth)
      .StaticField("LoginUserJson", &GameLuaAPI::LoginUserJson)
      .Static("getUUID", &GameLuaAPI::getUUID)
      .Static("getDeviceToken", &GameLuaAPI::getDeviceToken)
      .Static("SDKLogin", &GameLuaAPI::SDKLogin)
      .Static("SDKLoginWX", &GameLuaAPI::SDKLoginWX)
      .Static("SDKLogOut", &GameLuaAPI::SDKLogOut)
      .Static("SDKLoginOut", &GameLuaAPI::SDKLoginOut)
      .Static("SDKRecordtEvent", &GameLuaAPI::SDKRecordtEvent)
      .Static("ShowWelfareOfficer", &GameLuaAPI::ShowWelfareOfficer)
      .Static("QuitGame", &GameLuaAPI::QuitGame)
      .Static("submitRoleData", &GameLuaAPI::submitRoleData)
      .Static("SetRoleData", &GameLuaAPI::SetRoleData)
      .Static("SendDataToSdk", &GameLuaAPI::SendDataToSdk)
      .Static("OpenUrl", &GameLuaAPI::OpenUrl)
      .Static("SelectImage", &GameLuaAPI::SelectImage)
      .Static("EnterCenter", &GameLuaAPI::EnterCenter)
      .Static("SDKGetPhoneInfo", &GameLuaAPI::SDKGetPhoneInfo)
      .Static("GetPlatformManifestValue", &GameLuaAPI::GetPlatformManifestValue)
      .Static("IsIPhoneX", &GameLuaAPI::IsIPhoneX)
      .Static("IsAndroidEmulator", &GameLuaAPI::IsAndroidEmulator)
      .Static("GetDeviceModel", &GameLuaAPI::GetDeviceModel)
      .Static("SetPosition", [](GameObject* o, float x, float y, float z) { GameLuaAPI::SetPosition(o, x, y, z); })
      .Static("SetPosition", [](Transform* t, float x, float y, float z) { GameLuaAPI::SetPosition(t, x, y, z); })
      // The voice entry points accept their arguments and do nothing.
      .Static("VoiceInitSDK", [](S) {})
      .Static("VoiceRecivePoolRequst", [] {})
      .Static("VoiceSetModel", [](int32_t) {})
      .Static("VoiceSetVoiceLenth", [](int32_t) {})
      .Static("VoiceStartRecord", [] {})
      .Static("VoiceStopRecord", [] {})
      .Static("VoiceUploadFile", [] {})
      .Static("VoicePlayReocrdFile", [](S) {})
      .Static("VoiceStopPlayRecordFile", [] {})
      .Static("VoiceSpeechToText", [](S) {})
      .Static("VoiceJoinTeamRoom", [](S) {})
      .Static("VoiceQuitRoom", [](S) {})
      .Static("VoiceJoinNationalRoom", [](S, int32_t) {})
      .Static("VoiceQuitNationalRoom", [](S) {})
      .Static("ChangeRoleInNationalRoom", [](int32_t, S) {})
      .Static("VoiceOpenMic", [] {})
      .Static("VoiceCloseMic", [] {})
      .Static("VoiceOpenSpeaker", [] {})
      .Static("VoiceCloseSpeaker", [] {})
      .Static("VoiceGetFileParam", &GameLuaAPI::VoiceGetFileParam);
}

}  // namespace lt
