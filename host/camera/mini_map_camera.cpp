/*
 * Keeps this object over the hero at a set height and turns it with the main camera's heading;
 * without a hero it stays where it was.
 */
#include "host/camera/mini_map_camera.h"

#include "engine/scene/transform.h"

namespace lt {

void MiniMapCamera::FixedUpdate() {
  if (!hero_) return;
  Transform* own = transform();
  own->set_position(hero_->transform()->position() + Vector3(0, height_, 0));
  // A pitch of 90 degrees looks straight down; without a main camera the old rotation stays.
  if (Camera* main = Camera::main()) own->set_rotation(Quaternion::Euler(90, main->transform()->eulerAngles().y, 0));
}

void MiniMapCamera::Register() {
  TypeBuilder<MiniMapCamera>("MiniMapCamera", Behaviour::StaticType)
      .Factory()
      .Field("camera_", &MiniMapCamera::camera_)
      .Field("hero_", &MiniMapCamera::hero_)
      .Field("height_", &MiniMapCamera::height_);
}

}  // namespace lt
