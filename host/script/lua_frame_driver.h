// The per-frame driver of the script runtime: once attached (at hand-over) it calls the
// scripts' global frame events each frame, when they are defined:
//   Update(deltaTime, unscaledDeltaTime)   in the Update phase
//   LateUpdate()                           in the LateUpdate phase
//   FixedUpdate(fixedDeltaTime)            once per fixed step
// The globals are looked up on every call (scripts may define them at any time) without the
// missing-function line. A script error ends that event for this frame and is logged.
#pragma once

#include "engine/scene/component.h"

namespace lt {

class LuaState;

class LuaFrameDriver : public Behaviour {
  LT_OBJECT(LuaFrameDriver)
 public:
  void SetState(LuaState* state) { state_ = state; }

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

  static void RegisterType();

 private:
  template <class... A>
  void Fire(const char* name, A... args);
  LuaState* state_ = nullptr;
};

}  // namespace lt
