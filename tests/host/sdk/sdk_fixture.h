// The bridge's test context: the script fixture plus the SDK bridge's types and registrar,
// a persistent directory with an open preferences store, a simulated Android activity the
// test scripts, and the boot object's scene object ("GameLogic") carrying the SDK component.
// Script functions the bridge calls record themselves into the Lua table `calls`, as do
// the start-up step reports.
#pragma once

#include "engine/core/screen.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/device.h"
#include "engine/platform/simulated_activity.h"
#include "host/sdk/game_lua_api.h"
#include "host/sdk/register_sdk.h"
#include "host/sdk/sdk.h"
#include "host/sdk/sdk_manager.h"
#include "host/sdk/sdk_services.h"
#include "tests/host/script/script_fixture.h"

namespace lt::test {

inline void ResetBridgeState() {
  GameLuaAPI::Uid.clear();
  GameLuaAPI::SdkLoginParam.clear();
  GameLuaAPI::LoginType = 0;
  GameLuaAPI::Fauth.clear();
  GameLuaAPI::LoginUserJson.clear();
  GameLuaAPI::SetChannel(GameLuaAPI::kBuildChannel);
  SDK::uuid_.clear();
  SDK::escapeUp = false;
  Service<StepReports>::Provide(nullptr);
  Device::ClearQuitRequest();
}

class SdkFixture : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    RegisterSdkHost();
    ResetBridgeState();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persist").string(), "");
    PlayerPrefs::Open((dir_ / "persist" / "prefs.db").string());
    auto a = std::make_unique<SimulatedActivity>();
    activity_ = a.get();
    Android::SetCurrentActivity(std::move(a));
    logic_ = GameObject::Create("GameLogic");
    logic_->AddComponent<SDK>();
    steps_.record = [this](int step, const std::string& desc) {
      Run("calls[#calls + 1] = 'step " + std::to_string(step) + " " + desc + "'");
    };
    Service<StepReports>::Provide(&steps_);
    Run(R"(
      calls = {}
      local function rec(s) calls[#calls + 1] = s end
      LoginModule = {}
      function LoginModule.LoginOK(j) rec('LoginOK ' .. tostring(j) .. ' uid=' .. GameLuaAPI.Uid .. ' param=' .. GameLuaAPI.SdkLoginParam) end
      function LoginModule.SwitchAccountOK(j) rec('SwitchAccountOK ' .. j .. ' uid=' .. GameLuaAPI.Uid) end
      function LoginModule.Logout() rec('Logout uid=' .. GameLuaAPI.Uid .. ' param=' .. GameLuaAPI.SdkLoginParam) end
      function LoginModule.Exit() rec('Exit') end
      function LoginModule.GetSdkStr(s) rec('GetSdkStr ' .. s) end
      function LoginModule.GetSdkTwoStr(s) rec('GetSdkTwoStr ' .. s) end
      function Main_OnConnectClose() rec('Main_OnConnectClose') end
    )");
  }
  void TearDown() override {
    Service<StepReports>::Provide(nullptr);
    ScriptFixture::TearDown();  // the world goes first: components still reach the activity
    Android::SetCurrentActivity(nullptr);
    PlayerPrefs::Close();
    ResetBridgeState();
  }

  // The script-visible record, one entry a line.
  std::string Calls() { return Eval<std::string>("table.concat(calls, '\\n')"); }
  int CallCount() { return Eval<int>("#calls"); }
  SDKManager& Manager() { return *SDKManager::Instance(); }

  // The bridge's step reports land in the script-visible record.
  struct RecordedSteps final : StepReports {
    std::function<void(int, const std::string&)> record;
    void ReportStep(int step, const std::string& desc) override { record(step, desc); }
  };

  SimulatedActivity* activity_ = nullptr;
  Handle<GameObject> logic_;
  RecordedSteps steps_;
};

}  // namespace lt::test
