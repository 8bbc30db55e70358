/*
 * Accumulates a horizontal texture offset from frame time and hands it to the material each frame.
 */
#include "host/extras/uv_flow.h"

#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/render/renderer.h"
#include "engine/scene/game_object.h"

namespace lt {

void UVFlow::Update() {
  // Not wrapped: at the default speed of 0.005 per second it reaches 1 after 200 seconds.
  uv_.x += Time::deltaTime() * scrollSpeed;
  if (Renderer* r = gameObject()->GetComponent<Renderer>()) {
    if (Material* m = r->material()) m->set_mainTextureOffset(uv_);
  }
}

void UVFlow::Register() {
  TypeBuilder<UVFlow>("UVFlow", Behaviour::StaticType)
      .Factory()
      .Field("scrollSpeed", &UVFlow::scrollSpeed)
      .Field("uv_", &UVFlow::uv_);
}

}  // namespace lt
