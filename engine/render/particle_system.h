// ParticleSystem: a particle emitter kept as a deterministic life model in game time (no
// particle is simulated one by one; nothing is drawn).
//
// The model. A system emits from the moment it is played (after `startDelay`) until the end of
// its cycle of `duration` seconds, or for ever while `loop` is set; every particle lives
// `startLifetime` seconds. So it is alive while it emits, and after emission has ended (the
// cycle is over, or Stop was called) until the last particle's lifetime has run out: a
// non-looping system played at t lives until t + startDelay + duration + startLifetime.
// Stop ends emission at once, Clear removes the particles that exist (an emitting system stays
// alive), Pause freezes the clock (alive stays alive, time stays where it was) and Play resumes
// a paused system or restarts a stopped one. The clock runs in the Update phase by
// Time.deltaTime × simulationSpeed, so a paused game (time scale 0) stops it too, and only while
// the object is active: deactivating an object stops and clears its systems, and activating it
// plays those with playOnAwake again.
//
// `withChildren` (the default) applies Play, Pause, Stop, Clear and IsAlive to the systems of
// this object's subtree as well (inactive objects included), this one first.
//
// Module access: `main` and `shape` give small handles that read and write this system's
// values (`ps.main.startSizeMultiplier = 2` changes the system), as on the usual engines.
#pragma once

#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

enum class ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };

enum class ParticleSystemShapeType {
  Sphere = 0,
  SphereShell = 1,
  Hemisphere = 2,
  HemisphereShell = 3,
  Cone = 4,
  Box = 5,
  Mesh = 6,
  ConeShell = 7,
  ConeVolume = 8,
  ConeVolumeShell = 9,
  Circle = 10,
  CircleEdge = 11,
  SingleSidedEdge = 12,
  MeshRenderer = 13,
  SkinnedMeshRenderer = 14,
  BoxShell = 15,
  BoxEdge = 16,
  Donut = 17,
  Rectangle = 18,
  Sprite = 19,
  SpriteRenderer = 20,
};

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Component {
  LT_OBJECT(ParticleSystem)
 public:
  // Main module (serialised).
  float duration = 5.0f;
  bool loop = true;
  float startDelay = 0.0f;
  float startLifetime = 5.0f;
  float startSize = 1.0f;  // constant start size: also the start-size multiplier
  float simulationSpeed = 1.0f;
  ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
  bool playOnAwake = true;
  // Shape module (serialised).
  bool shapeEnabled = true;
  ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
  Vector3 shapeScale = Vector3::one();

  void Play(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  bool IsAlive(bool withChildren = true) const;

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  bool isEmitting() const { return (state_ == State::Playing || state_ == State::Paused) && emitting_; }
  // Seconds into the current cycle (0 while stopped).
  float time() const;
  void set_time(float t);
  // Seconds played since the last start (the model's clock).
  double clock() const { return clock_; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  // Playing: the clock runs (emitting or letting the last particles die). Paused: it stands.
  enum class State { Stopped, Playing, Paused };
  std::vector<ParticleSystem*> Systems(bool withChildren) const;
  void PlayOne();
  void StopOne(ParticleSystemStopBehavior behavior);
  bool AliveOne() const;
  void Advance(double dt);
  State state_ = State::Stopped;
  bool emitting_ = false;
  double clock_ = 0;
  double particles_until_ = 0;  // clock at which the last particle dies, once emission ended
};

// The module handles scripts use (`ps.main`, `ps.shape`): each refers to its system.
struct ParticleMainModule {
  Handle<ParticleSystem> ps;
};
struct ParticleShapeModule {
  Handle<ParticleSystem> ps;
};

}  // namespace lt
