#include "host/register_host.h"

#include "host/avatar/register_avatar.h"
#include "host/boot/register_boot.h"
#include "host/camera/register_camera.h"
#include "host/extras/register_extras.h"
#include "host/logic/register_logic.h"
#include "host/navigation/register_navigation.h"
#include "host/resources/register_resources.h"
#include "host/script/register_script.h"
#include "host/sdk/register_sdk.h"

namespace lt {

void RegisterHost() {
  // Each folder after the ones it builds on: the script runtime (and the engine's classes it
  // registers), the central logic, resources, the channel bridge, then the boot folder, which
  // wires what it provides into the folders below it.
  RegisterScriptHost();
  RegisterLogicHost();
  RegisterResourcesHost();
  RegisterAvatarHost();
  RegisterNavigationHost();
  RegisterCameraHost();
  RegisterExtrasHost();
  RegisterSdkHost();
  RegisterBootHost();
}

}  // namespace lt
