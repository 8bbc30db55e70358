// The Android activity as the host sees it: the calls the channel bridge makes into the
// current activity, and the messages the activity addresses back to scene objects' components
// by object name and method name, each with one text argument.
//
// Invariants:
//   * Frame thread only. Calls are synchronous; messages coming back are handed over only from
//     Poll(), which the host calls once per frame, so every message reaches its component on
//     the frame thread and never inside a call into the activity.
//   * There is always a current activity: until one is installed, the first use creates a
//     simulated one configured from the setting `android_activity_file` (docs/platform.md).
//     A real device port installs its own implementation behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lt {

// One message from the Android side: `method(text)` on the components of the scene object
// named `object`.
struct AndroidMessage {
  std::string object;
  std::string method;
  std::string text;
};
using AndroidMessageSink = std::function<void(const AndroidMessage&)>;

class AndroidActivity {
 public:
  virtual ~AndroidActivity() = default;

  // A numbered bridge message for the channel SDK.
  virtual void ReciveMessageFromVelt(int32_t type, const std::string& msg) = 0;
  virtual void OpenUrl(const std::string& url) = 0;
  virtual void SelectImage(const std::string& param) = 0;
  virtual void GetDataFromLua(const std::string& data) = 0;
  virtual std::string sdkDoDeviceToken() = 0;
  // The screen shot was written to `path`.
  virtual void GetScreenShot(const std::string& path) = 0;

  // Hands every message that is due this frame to `sink`, in the order they were sent.
  virtual void Poll(const AndroidMessageSink& sink) = 0;
};

namespace Android {
// The current activity (created on first use when none was installed).
AndroidActivity& CurrentActivity();
// Replaces the current activity; null goes back to the lazily created simulated one.
void SetCurrentActivity(std::unique_ptr<AndroidActivity> activity);
}  // namespace Android

}  // namespace lt
