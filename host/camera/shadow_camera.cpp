/*
 * Each late update places this object on a sphere around the hero, aims the secondary camera at
 * the hero, then copies the placement to the projector. The field of view passes from the main
 * camera to the secondary one and on to the projector.
 */
#include "host/camera/shadow_camera.h"

#include <cmath>

#include "engine/scene/transform.h"

namespace lt {

void ShadowCamera::LateUpdate() {
  if (!hero_) return;
  const Vector3 hero = hero_->transform()->position();
  // A unit vector, so distance_ alone sets the range. The defaults give about (-0.71, 0.59,
  // -0.38), or (-4.46, 3.69, -2.37) after scaling by 6.26.
  const Vector3 offset(std::sin(alpha_) * std::cos(beta_), std::cos(alpha_), std::sin(alpha_) * std::sin(beta_));
  Transform* own = transform();
  own->set_position(hero + offset * distance_);
  if (sc_ && sc_->transform()) {
    sc_->transform()->LookAt(hero);
    if (Camera* main = Camera::main()) sc_->fieldOfView = main->fieldOfView;
  }
  if (projector_ && projector_->transform()) {
    Transform* p = projector_->transform();
    p->set_position(own->position());
    // Taken from this object, not from sc_; if sc_ sits on this object, the LookAt above must come
    // first.
    p->set_rotation(own->rotation());
    if (sc_) projector_->fieldOfView = sc_->fieldOfView;
  }
}

void ShadowCamera::Register() {
  TypeBuilder<ShadowCamera>("ShadowCamera", Behaviour::StaticType)
      .Factory()
      .Field("sc_", &ShadowCamera::sc_)
      .Field("distance_", &ShadowCamera::distance_)
      .Field("alpha_", &ShadowCamera::alpha_)
      .Field("beta_", &ShadowCamera::beta_)
      .Field("projector_", &ShadowCamera::projector_)
      .Field("hero_", &ShadowCamera::hero_);
}

}  // namespace lt
