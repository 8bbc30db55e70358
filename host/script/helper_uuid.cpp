#include "host/script/helper_uuid.h"

#include <stdexcept>
#include <utility>

namespace lt {
namespace {
std::function<std::string()>& Source() {
  static std::function<std::string()> source;
  return source;
}
}  // namespace

void SetInstallationUUIDSource(std::function<std::string()> source) { Source() = std::move(source); }

std::string InstallationUUID() {
  const auto& source = Source();
  if (!source) throw std::runtime_error("the installation id needs the channel SDK bridge, which is not installed");
  return source();
}

}  // namespace lt
