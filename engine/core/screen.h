// The virtual screen: its size is a setting (nothing is drawn). Also the application facts
// that belong with it: target frame rate and the sleep timeout.
#pragma once

namespace lt {

namespace SleepTimeout {
inline constexpr int NeverSleep = -1;
inline constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

struct ScreenState {
  int width = 1280;
  int height = 720;
  float dpi = 160;
  int sleepTimeout = SleepTimeout::SystemSetting;
  int targetFrameRate = -1;  // 0 or negative: as fast as possible
};

namespace Screen {
ScreenState& State();
inline int width() { return State().width; }
inline int height() { return State().height; }
void SetResolution(int w, int h);  // refuses non-positive sizes (std::invalid_argument)
}  // namespace Screen

namespace Application {
inline int targetFrameRate() { return Screen::State().targetFrameRate; }
inline void SetTargetFrameRate(int fps) { Screen::State().targetFrameRate = fps; }

// The stop request: a signal handler (SIGTERM, SIGINT) raises it, and every loop of the engine
// that may run long (the frame driver, the fixed-step catch-up) checks it, so a run ends
// whatever it is doing. Both are async-signal-safe (a lock-free atomic, nothing else).
void RequestStop() noexcept;
bool StopRequested() noexcept;
// Lowers it again (tests, and a driver that starts a fresh run).
void ClearStopRequest() noexcept;
}  // namespace Application

}  // namespace lt
