// Key input fed by an input source (a test, a script or a recorded file). Events queued
// during a frame take effect at the start of the next frame: GetKeyDown / GetKeyUp are true
// for exactly that one frame, GetKey while the key is held.
#pragma once

#include <string_view>

namespace lt {

enum class KeyCode { None = 0, Escape = 27, Return = 13, Space = 32, Backspace = 8, Menu = 319 };

// Parses a key name ("Escape", "Return", ...); KeyCode::None when unknown.
KeyCode KeyCodeFromName(std::string_view name);

namespace Input {
bool GetKey(KeyCode k);
bool GetKeyDown(KeyCode k);
bool GetKeyUp(KeyCode k);
// Queue a press or release for the next frame.
void FeedKeyDown(KeyCode k);
void FeedKeyUp(KeyCode k);
// Called by the engine at the start of each frame.
void BeginFrame();
void Reset();
}  // namespace Input

}  // namespace lt
