// Device facts and controls the platform answers: the device model and the request to quit
// the application. Quitting is a request the application's frame loop honours after the
// frame in which it was made (headless, lanthorn ends its run), never an exit from inside a
// component.
#pragma once

#include <string>

namespace lt::Device {

// The setting `device_model`, by default "Lanthorn Headless".
std::string Model();

void RequestQuit();
bool QuitRequested();
void ClearQuitRequest();  // for tests and restarts

}  // namespace lt::Device
