// The effect controller: the behaviour every spawned visual effect carries.
//
// It makes the effect follow a parent transform, ends it after its lifetime or once its
// particles have died out, scales it once on request, returns it to the effect pools "skillfx"
// and "fx", and switches the detail parts "FD_01".."FD_03" by frame rate.
//
// End of every frame (an end-of-frame task started whenever the behaviour is enabled, so it
// runs after every Update and LateUpdate of the frame), in this order:
//   1. it had a parent and that parent is gone or inactive in the scene: removed, nothing else;
//   2. with a parent: placed at the parent's position + (0, offsetY_, 0) and, with
//      inherit_rotation_, given the parent's rotation;
//   3. |lifeTime| < 0.01: removed once none of its particle systems is alive (none at all
//      counts as none alive); lifeTime > 0: removed once more than lifeTime seconds of game
//      time have passed since it was created or spawned; lifeTime < 0: it stays.
// Removal (DestroyImp_): without any object pool the line "测试场景不删除特效 " + name is
// written and the effect stays; else it is despawned into "skillfx" or "fx", whichever spawned
// it, or destroyed when neither did.
#pragma once

#include <string>
#include <vector>

#include "engine/pool/spawn_pool.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

class ParticleSystemControler : public Behaviour, public IPoolListener {
  LT_OBJECT(ParticleSystemControler)
 public:
  // Serialised fields, in this order.
  Handle<GameObject> levelObject1;  // detail parts ("FD_01".."FD_03")
  Handle<GameObject> levelObject2;
  Handle<GameObject> levelObject3;
  float lifeTime = 0.0f;      // seconds; 0: until the particles die out; below 0: forever
  double m_fAwakeTime = 0.0;  // game time of creation or of the last spawn
  bool inherit_rotation_ = true;
  std::vector<Handle<Component>> ps_;  // every particle system below it, from creation
  float offsetY_ = 0.0f;               // height above the parent
  Handle<Component> creatorASM;        // the state machine that made it; cleared by the pool
  float m_fParticleScale = 1.0f;
  Handle<Transform> parent_;  // the followed transform
  bool bHasParent = false;

  // The transform to follow (none: stay in place).
  void set_Parent(Transform* t);
  Transform* Parent() const { return parent_.get(); }

  void Pause();
  void Resume();
  void SetScale(float fScale);
  void InitLevelObject();
  void OnFpsChanged(float curFPS);
  void OnSpawned() override;
  void OnDespawned() override;
  void DestroyImp_();

  // The end-of-frame step (see the file comment); the frame loop's task calls it.
  void EndOfFrameStep();

  void Awake() override;
  void OnEnable() override;

  static void Register();

 private:
  Task EndOfFrameLoop(unsigned generation);
  // Multiplies start sizes, box shape scales and trail widths below the effect by f.
  void ApplyScale(float f);
  unsigned loop_generation_ = 0;  // a loop whose generation is not the current one ends
};

// Registers the avatar folder's component types (and the pool and scene types first).
void RegisterAvatarTypes();

}  // namespace lt
