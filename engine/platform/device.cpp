/*
 * Reads the device model from the settings and keeps the quit request until it is cleared.
 */
#include "engine/platform/device.h"

#include "engine/core/settings.h"

namespace lt::Device {
namespace {
bool g_quit = false;
int g_status = 0;
}  // namespace

std::string Model() { return Settings::GetString("device_model", "Lanthorn Headless"); }

void RequestQuit(int status) {
  // After a request with status 3, one with 0 leaves 3, and one with 4 replaces it.
  if (!g_quit || status != 0) g_status = status;
  g_quit = true;
}
bool QuitRequested() { return g_quit; }
int QuitStatus() { return g_status; }
void ClearQuitRequest() {
  g_quit = false;
  g_status = 0;
}

}  // namespace lt::Device
