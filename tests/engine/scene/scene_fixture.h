// Test fixture for the scene layer: a fresh World stepped with a fixed delta, and a recording
// behaviour that appends "label.Handler" to a shared log for every lifecycle call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt::test {

// The static inside an inline function is a single object across all files that include this
// header, so recorders, tasks and test bodies append to the same list in call order.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
// Carries a label into the Recorder being constructed. AddComponent can run Awake before it
// returns, so a label assigned afterwards would come too late for the first lines.
inline std::string& NextLabel() {
  static std::string label;
  return label;
}

class Recorder : public Behaviour {
  LT_OBJECT(Recorder)
 public:
  std::string label = NextLabel();
  bool recordFrames = true;                                 // FixedUpdate/Update/LateUpdate/OnGUI too
  std::function<void(Recorder*, const std::string&)> hook;  // runs after each recorded call

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Frame("FixedUpdate"); }
  void Update() override { Frame("Update"); }
  void LateUpdate() override { Frame("LateUpdate"); }
  void OnGUI() override { Frame("OnGUI"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus(true)" : "Focus(false)"); }

  // The line is logged before the hook runs, so whatever the hook causes appears after the call
  // that triggered it.
  void Note(const std::string& what) {
    Log().push_back(label + "." + what);
    if (hook) hook(this, what);
  }

 private:
  // Turning recordFrames off silences the log only; the hook still sees every per-frame call,
  // which lets a test act on Update while its expected lines stay short.
  void Frame(const std::string& what) {
    if (recordFrames) {
      Note(what);
    } else if (hook) {
      hook(this, what);
    }
  }
};

class DerivedRecorder : public Recorder {
  LT_OBJECT(DerivedRecorder)
};

// Not registered with the type registry: found by the typed lookups only.
class Unregistered : public Component {};

inline void RegisterTestTypes() {
  static bool done = false;
  // SetUp runs for each test, but the types are to be registered once per process.
  if (done) return;
  done = true;
  RegisterComponentTypes();
  TypeBuilder<Recorder>("Recorder", Behaviour::StaticType).Factory().Field("label", &Recorder::label);
  TypeBuilder<DerivedRecorder>("DerivedRecorder", Recorder::StaticType).Factory();
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Log().clear();
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    world = std::make_unique<World>();
    // Errors are gathered rather than failing the test, so a test that expects one can inspect it,
    // and the others can check that the list is empty.
    listener_ = Debug::AddListener([this](const std::string& m, const std::string& stack, LogType t) {
      if (t == LogType::Error || t == LogType::Exception) errors.push_back(m + " | " + stack);
    });
  }
  void TearDown() override {
    // The world goes first, while the log and the listener still work, because destroying objects
    // can call handlers. The listener captures this and has to be removed before the fixture dies.
    world.reset();
    Debug::RemoveListener(listener_);
    Debug::SetConsoleSink(previous_sink_);
    Log().clear();
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step(kDelta);
  }
  // Steps one frame and returns what it logged.
  std::vector<std::string> Frame() {
    // Discards anything logged earlier. The frame's own lines stay in the log afterwards, unlike
    // with Take, which empties it.
    Log().clear();
    Step();
    return Log();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out = Log();
    Log().clear();
    return out;
  }

  static Recorder* Add(GameObject* go, const std::string& label) {
    NextLabel() = label;
    Recorder* r = go->AddComponent<Recorder>();
    NextLabel().clear();
    return r;
  }
  static Handle<GameObject> Make(const std::string& name, Transform* parent = nullptr) {
    Handle<GameObject> go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent, false);
    return go;
  }

  // Equal to one fixed step, so an ordinary frame at time scale 1 brings one FixedUpdate.
  static constexpr float kDelta = 0.02f;
  std::unique_ptr<World> world;
  std::vector<std::string> errors;

 private:
  int listener_ = 0;
  ConsoleSink previous_sink_;
};

using Lines = std::vector<std::string>;

}  // namespace lt::test
