#include "engine/platform/device.h"

#include "engine/core/settings.h"

namespace lt::Device {
namespace {
bool g_quit = false;
}

std::string Model() { return Settings::GetString("device_model", "Lanthorn Headless"); }

void RequestQuit() { g_quit = true; }
bool QuitRequested() { return g_quit; }
void ClearQuitRequest() { g_quit = false; }

}  // namespace lt::Device
