// The channel SDK bridge's texts from the Android side: callback JSON, the activity's reply
// JSON, image-selection JSON, the login type and a method addressed by name (the first input
// byte chooses; for a method by name the first line is the method, the rest its text). The
// script functions the bridge calls exist and record nothing.
#include <filesystem>
#include <memory>

#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/platform/android_activity.h"
#include "engine/platform/simulated_activity.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "fuzz/fuzz_common.h"
#include "host/script/lua_manager.h"
#include "host/script/register_script.h"
#include "host/script/script_loader.h"
#include "host/sdk/register_sdk.h"
#include "host/sdk/sdk.h"
#include "host/sdk/sdk_manager.h"

namespace {

struct Host {
  std::unique_ptr<lt::World> world;
  lt::Handle<lt::GameObject> logic;
  lt::SimulatedActivity* activity = nullptr;

  Host() {
    lt::fuzz::QuietLog();
    const std::string& dir = lt::fuzz::ScratchDir();
    std::filesystem::create_directories(dir + "/dev");
    std::filesystem::create_directories(dir + "/builtin/Lua");
    lt::ScriptLoader::Get().Reset();
    lt::ScriptLoader::Get().set_dev_folder(dir + "/dev");
    lt::ScriptLoader::Get().set_builtin_root(dir + "/builtin");
    world = std::make_unique<lt::World>();
    lt::RegisterScriptHost();
    lt::RegisterSdkHost();
    lt::Paths::Configure(dir + "/packaged", dir + "/persist", "");
    lt::PlayerPrefs::Open(dir + "/persist/prefs.db");
    auto a = std::make_unique<lt::SimulatedActivity>();
    activity = a.get();
    lt::Android::SetCurrentActivity(std::move(a));
    if (!lt::LuaManager::Instance().Create()) std::abort();
    // Texts from the Android side name script functions: keep the ones that end the process
    // or touch files out of reach.
    lt::LuaManager::Instance().LuaState_()->DoString(R"(
      os.exit, os.execute, os.remove, os.rename, io, dofile, loadfile = nil, nil, nil, nil, nil, nil, nil
      LoginModule = {}
      for _, n in ipairs({'LoginOK', 'SwitchAccountOK', 'Logout', 'Exit', 'GetSdkStr', 'GetSdkTwoStr'}) do
        LoginModule[n] = function() end
      end
      function Main_OnConnectClose() end
    )",
                                                     "=sdk_fuzz");
    logic = lt::GameObject::Create("GameLogic");
    logic->AddComponent<lt::SDK>();
  }
  // Everything reachable only from the Lua heap (which the leak checker cannot scan) is
  // freed here, so the check at exit sees real leaks only.
  ~Host() {
    lt::LuaManager::Instance().Destroy();
    logic = nullptr;
    world->Shutdown();
    world.reset();
    lt::Android::SetCurrentActivity(nullptr);
    lt::PlayerPrefs::Close();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0:
      lt::SDK::OnSdkCallback(text);
      break;
    case 1:
      lt::SDKManager::Instance()->recieveMessageFromAndroid(text);
      break;
    case 2:
      lt::SDK::ImageHandle(text);
      break;
    case 3:
      lt::SDK::SetLoginType(text);
      break;
    default: {
      const size_t nl = text.find('\n');
      if (lt::SDK::instance && nl != std::string::npos)
        lt::SDK::instance->ReceiveAndroidMessage(text.substr(0, nl), text.substr(nl + 1));
      break;
    }
  }
  host.world->Step(1.0f / 30);
  return 0;
}
