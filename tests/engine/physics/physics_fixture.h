// Fixture for the physics tests: a fresh World stepped with a fixed delta and a component that
// records the trigger events its object receives as "label.Enter(otherName)".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt::test {

// Runs physics tests in a fresh World and gathers what happened as lines of text. Probes append to
// one log shared by the whole process; a test steps the world, then calls Take, which returns the
// lines since the last call and empties the log. SetUp and TearDown clear the log and put global
// settings back, so tests do not see each other's leftovers.
inline std::vector<std::string>& TriggerLog() {
  static std::vector<std::string> log;
  return log;
}

class TriggerProbe : public Behaviour {
  LT_OBJECT(TriggerProbe)
 public:
  std::string label;
  void OnTriggerEnter(Collider* other) override { Note("Enter", other); }
  void OnTriggerExit(Collider* other) override { Note("Exit", other); }

 private:
  void Note(const char* what, Collider* other) {
    std::string name = other && other->gameObject() ? other->gameObject()->name() : "?";
    TriggerLog().push_back(label + "." + what + "(" + name + ")");
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsTypes();
    // SetUp runs for every test, but the type is to be registered once per process, hence the
    // static flag.
    static bool registered = false;
    if (!registered) {
      registered = true;
      TypeBuilder<TriggerProbe>("TriggerProbe", Behaviour::StaticType).Factory();
    }
    TriggerLog().clear();
    // Mutes the console during the test; the old sink is kept for TearDown to restore.
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    world = std::make_unique<World>();
  }
  void TearDown() override {
    // The world goes first, while the console is still muted and before the log is cleared, so
    // nothing its destruction writes leaks out.
    world.reset();
    Debug::SetConsoleSink(previous_sink_);
    TriggerLog().clear();
    Physics::set_queriesHitTriggers(false);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world->Step(0.0333f);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out = TriggerLog();
    TriggerLog().clear();
    return out;
  }
  static Handle<GameObject> Make(const std::string& name, Vector3 at = {}) {
    Handle<GameObject> go = GameObject::Create(name);
    go->transform()->set_position(at);
    return go;
  }
  // Adds a collider, or another component, and also a probe when a label is given. The returned
  // pointer belongs to the object.
  template <class C>
  static C* With(GameObject* go, const std::string& probeLabel = {}) {
    C* c = go->AddComponent<C>();
    if (!probeLabel.empty()) go->AddComponent<TriggerProbe>()->label = probeLabel;
    return c;
  }

  std::unique_ptr<World> world;

 private:
  ConsoleSink previous_sink_;
};

using Lines = std::vector<std::string>;

}  // namespace lt::test
