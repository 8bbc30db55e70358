// Test fixture for the UI toolkit: a fresh World stepped with a fixed delta, the toolkit's
// types registered, touch state and the sound sink reset, and engine errors collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace lt::test {

// Gives UI tests a new World to step and records what the toolkit reports while they run. SetUp
// installs the log listener and the sound sink, which append to `errors` and `sounds`; tests read
// or clear those between calls to Step. TearDown undoes the global hooks, because they capture the
// fixture and would otherwise outlive it.
struct PlayedSound {
  Object* clip;
  float volume;
  float pitch;
};

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUITypes();
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    world = std::make_unique<World>();
    listener_ = Debug::AddListener([this](const std::string& m, const std::string& stack, LogType t) {
      if (t == LogType::Error || t == LogType::Exception) errors.push_back(m + " | " + stack);
    });
    UICamera::Reset();
    UITools::soundVolume = 1;
    UITools::SetSoundSink([this](Object* clip, float v, float p) { sounds.push_back({clip, v, p}); });
  }
  void TearDown() override {
    UITools::SetSoundSink(nullptr);
    UICamera::Reset();
    // The world goes while the listener is still attached, so errors logged during its destruction
    // still land in `errors`.
    world.reset();
    Debug::RemoveListener(listener_);
    Debug::SetConsoleSink(previous_sink_);
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step(kDelta);
  }
  static Handle<GameObject> Make(const std::string& name, GameObject* parent = nullptr) {
    Handle<GameObject> go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    return go;
  }

  // At 0.02 s a frame, five steps make 0.1 s, which the expected values in timed tests build on.
  static constexpr float kDelta = 0.02f;
  std::unique_ptr<World> world;
  std::vector<std::string> errors;
  std::vector<PlayedSound> sounds;

 private:
  int listener_ = 0;
  ConsoleSink previous_sink_;
};

}  // namespace lt::test
