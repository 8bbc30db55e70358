#include "engine/platform/android_activity.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/simulated_activity.h"

namespace lt::Android {
namespace {

std::unique_ptr<AndroidActivity>& Slot() {
  static std::unique_ptr<AndroidActivity> current;
  return current;
}

}  // namespace

AndroidActivity& CurrentActivity() {
  auto& slot = Slot();
  if (!slot) {
    auto sim = std::make_unique<SimulatedActivity>();
    std::string file = Settings::GetString("android_activity_file", "");
    if (!file.empty()) {
      try {
        sim->LoadFile(file);
      } catch (const std::exception& e) {
        // A broken script for the simulated device must not stop the client: it runs with
        // an activity that answers nothing, and the line says why.
        Debug::LogError(std::string("simulated activity: ") + e.what());
      }
    }
    slot = std::move(sim);
  }
  return *slot;
}

void SetCurrentActivity(std::unique_ptr<AndroidActivity> activity) { Slot() = std::move(activity); }

}  // namespace lt::Android
