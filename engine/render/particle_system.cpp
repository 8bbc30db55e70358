/*
 * Models a particle system as a clock, a state and an emission flag, with one time at which the
 * last particle dies. Public calls gather the systems concerned and apply a per-system step to
 * each; Update moves the clock of a playing system through Advance, which ends emission and then
 * the system itself. The death time counts only once emission has ended, so whatever ends emission
 * must set it.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/time.h"
#include "engine/scene/game_object.h"

namespace lt {

std::vector<ParticleSystem*> ParticleSystem::Systems(bool withChildren) const {
  if (!withChildren || !gameObject()) return {const_cast<ParticleSystem*>(this)};
  std::vector<ParticleSystem*> all = gameObject()->GetComponentsInChildren<ParticleSystem>(true);
  // This one first, then the rest in hierarchy order.
  auto self = std::find(all.begin(), all.end(), this);
  // Moves this system to the front and keeps the others in order: A, B, this becomes this, A, B.
  if (self != all.end()) std::rotate(all.begin(), self, self + 1);
  return all;
}

void ParticleSystem::PlayOne() {
  if (state_ == State::Paused) {
    state_ = State::Playing;
    return;
  }
  // A playing system that no longer emits falls through and restarts from clock 0, even if its
  // last particles were still alive.
  if (state_ == State::Playing && emitting_) return;
  state_ = State::Playing;
  emitting_ = true;
  clock_ = 0;
  particles_until_ = 0;
}

// With startDelay 2 and startLifetime 5, stopping at clock 3 keeps the system alive until 8, while
// stopping at clock 1 ends it at once because nothing was emitted yet.
void ParticleSystem::StopOne(ParticleSystemStopBehavior behavior) {
  if (state_ == State::Stopped) return;
  if (emitting_) {
    emitting_ = false;
    // Particles exist only once emission has begun (after the start delay).
    particles_until_ = clock_ >= startDelay ? clock_ + std::max(0.0f, startLifetime) : clock_;
  }
  if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) particles_until_ = clock_;
  if (!AliveOne()) {
    state_ = State::Stopped;
    clock_ = 0;
  }
}

bool ParticleSystem::AliveOne() const {
  if (state_ == State::Stopped) return false;
  return emitting_ || clock_ < particles_until_;
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* p : Systems(withChildren)) p->PlayOne();
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* p : Systems(withChildren))
    if (p->state_ == State::Playing) p->state_ = State::Paused;
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  for (ParticleSystem* p : Systems(withChildren)) p->StopOne(behavior);
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* p : Systems(withChildren)) {
    if (p->state_ == State::Stopped) continue;
    p->particles_until_ = p->clock_;
    if (!p->emitting_ && p->state_ == State::Playing) {
      p->state_ = State::Stopped;
      p->clock_ = 0;
    }
  }
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  for (ParticleSystem* p : Systems(withChildren))
    if (p->AliveOne()) return true;
  return false;
}

float ParticleSystem::time() const {
  if (state_ == State::Stopped) return 0.0f;
  double t = std::max(0.0, clock_ - startDelay);
  if (duration <= 0) return 0.0f;
  // With a duration of 5 and no delay, clock 12 reads as 2 while looping; once emission has ended
  // it is capped at 5.
  if (emitting_ && loop) return static_cast<float>(std::fmod(t, static_cast<double>(duration)));
  return static_cast<float>(std::min(t, static_cast<double>(duration)));
}

void ParticleSystem::set_time(float t) {
  if (!std::isfinite(t)) return;
  if (state_ == State::Stopped) {
    // A stopped system becomes paused, so the time set here holds until Play resumes it.
    state_ = State::Paused;
    emitting_ = true;
    particles_until_ = 0;
  }
  clock_ = startDelay + std::max(0.0f, t);
  Advance(0);
}

void ParticleSystem::Advance(double dt) {
  clock_ += dt;
  if (emitting_ && !loop && clock_ >= static_cast<double>(startDelay) + std::max(0.0f, duration)) {
    emitting_ = false;
    // Counted from the end of the cycle, not from the clock, so a long frame adds no life: with
    // duration and lifetime 5, a step from 4 to 11 ends emission and stops the system in one call.
    particles_until_ = static_cast<double>(startDelay) + std::max(0.0f, duration) + std::max(0.0f, startLifetime);
  }
  if (!emitting_ && clock_ >= particles_until_ && state_ == State::Playing) {
    state_ = State::Stopped;
    clock_ = 0;
  }
}

void ParticleSystem::Update() {
  if (state_ != State::Playing) return;
  // A negative speed counts as 0, so the clock never runs backwards.
  double dt = static_cast<double>(Time::deltaTime()) * std::max(0.0f, simulationSpeed);
  if (!std::isfinite(dt)) return;
  Advance(dt);
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) PlayOne();
}

void ParticleSystem::OnDisable() {
  state_ = State::Stopped;
  emitting_ = false;
  clock_ = 0;
  particles_until_ = 0;
}

}  // namespace lt
