// The installation id as the script host sees it. The id belongs to the channel SDK bridge
// (`SDK.UUID`: 32 lowercase hexadecimal digits kept in the preferences store under "UUID"),
// which lives in a folder above this one and provides it as the InstallationId service
// (host/log/log_services.h), so `Helper.GetInstallationUUID` and the exception reports always
// give the bridge's value and never keep a copy of their own (with no preferences store a
// second cache would make a second id). Frame thread only.
#pragma once

#include <string>

namespace lt {

// The wired InstallationId's id; throws std::runtime_error when the bridge is not wired.
std::string InstallationUUID();

}  // namespace lt
