#include "host/sdk/register_sdk.h"

#include "host/script/helper_uuid.h"
#include "host/script/lua_manager.h"
#include "host/sdk/sdk.h"
#include "host/sdk/sdk_manager.h"

namespace lt {

void RegisterSdkHost() {
  RegisterComponentTypes();
  SDK::RegisterType();
  SDKManager::RegisterType();
  // The bridge's id is the only installation id: Helper and the exception reports ask it.
  SetInstallationUUIDSource([] { return SDK::UUID(); });
  LuaManager::Instance().AddRegistrar("sdk", RegisterSdkClasses);
}

}  // namespace lt
