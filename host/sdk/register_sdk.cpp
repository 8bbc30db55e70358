#include "host/sdk/register_sdk.h"

#include "host/log/log_services.h"
#include "host/script/lua_manager.h"
#include "host/sdk/sdk.h"
#include "host/sdk/sdk_manager.h"

namespace lt {
namespace {

// The bridge's id is the only installation id: Helper and the exception reports ask it.
class BridgeInstallationId final : public InstallationId {
 public:
  std::string InstallationUUID() override { return SDK::UUID(); }
};

}  // namespace

void RegisterSdkHost() {
  RegisterComponentTypes();
  SDK::RegisterType();
  SDKManager::RegisterType();
  static BridgeInstallationId installationId;
  Service<InstallationId>::Provide(&installationId);
  LuaManager::Instance().AddRegistrar("sdk", RegisterSdkClasses);
}

}  // namespace lt
