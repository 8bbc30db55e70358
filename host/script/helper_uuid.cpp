/*
 * Fetches the installation id by looking its service up on each call and throwing when none is
 * found.
 */
#include "host/script/helper_uuid.h"

#include <stdexcept>

#include "host/log/log_services.h"

namespace lt {

std::string InstallationUUID() {
  InstallationId* id = Service<InstallationId>::Find();
  if (!id) throw std::runtime_error("the installation id needs the channel SDK bridge, which is not installed");
  return id->InstallationUUID();
}

}  // namespace lt
