// Device facts and controls the platform answers: the device model and the request to quit
// the application. Quitting is a request the application's frame loop honours after the
// frame in which it was made (headless, lanthorn ends its run), never an exit from inside a
// component.
#pragma once

#include <string>

namespace lt::Device {

// The setting `device_model`, by default "Lanthorn Headless".
std::string Model();

// A quit request carries the exit status the run should end with (0 unless a caller says
// otherwise). A later request with a non-zero status wins over an earlier zero one, so a
// failure is never masked by an ordinary quit asked for in the same frame.
void RequestQuit(int status = 0);
bool QuitRequested();
int QuitStatus();
void ClearQuitRequest();  // for tests and restarts

}  // namespace lt::Device
