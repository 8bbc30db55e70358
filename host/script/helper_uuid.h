// The installation id as the script host sees it. The id belongs to the channel SDK bridge
// (`SDK.UUID`: 32 lowercase hexadecimal digits kept in the preferences store under "UUID"),
// which lives in a folder above this one; it installs itself here as the one source, so
// `Helper.GetInstallationUUID` and the exception reports always give the bridge's value and
// never keep a copy of their own (with no preferences store a second cache would make a
// second id). Frame thread only.
#pragma once

#include <functional>
#include <string>

namespace lt {

// Installs (or, with an empty function, removes) the source of the installation id.
void SetInstallationUUIDSource(std::function<std::string()> source);
// The installed source's id; throws std::runtime_error when no source is installed.
std::string InstallationUUID();

}  // namespace lt
