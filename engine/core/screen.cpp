/*
 * Holds one screen state and one stop flag for the whole process, which callers read on demand.
 */
#include "engine/core/screen.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace lt::Screen {

ScreenState& State() {
  static ScreenState state;
  return state;
}

void SetResolution(int w, int h) {
  // Checked before either field is written, so a refused size leaves the old one whole.
  if (w <= 0 || h <= 0)
    throw std::invalid_argument("screen size must be positive, got " + std::to_string(w) + "x" + std::to_string(h));
  State().width = w;
  State().height = h;
}

}  // namespace lt::Screen

namespace lt::Application {

namespace {
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");
}  // namespace

// Relaxed order is enough: the flag stands alone and publishes no other data.
void RequestStop() noexcept { g_stop.store(true, std::memory_order_relaxed); }
bool StopRequested() noexcept { return g_stop.load(std::memory_order_relaxed); }
void ClearStopRequest() noexcept { g_stop.store(false, std::memory_order_relaxed); }

}  // namespace lt::Application
