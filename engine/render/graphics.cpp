/*
 * Keeps mesh draws in two per-frame lists and the skybox in one static handle. Both drawing and
 * reading first bring the lists to the current frame, so a read drops stale draws even when
 * nothing new was drawn. The running total is untouched by that ageing.
 */
#include "engine/render/graphics.h"

#include <utility>

#include "engine/core/time.h"

namespace lt {

namespace {

struct DrawRecord {
  int current_frame = -1;
  std::vector<DrawMeshCall> current;   // made in current_frame
  std::vector<DrawMeshCall> previous;  // made in current_frame - 1
  long long total = 0;

  // Brings the two lists to frame `now`: what is older than the previous frame goes.
  void Advance(int now) {
    if (now == current_frame) return;
    if (now == current_frame + 1) {
      previous = std::move(current);
    } else {
      // A gap, such as frame 5 to 8, or a step back leaves nothing from the frame just before.
      previous.clear();
    }
    current.clear();
    current_frame = now;
  }
};

DrawRecord& Record() {
  static DrawRecord r;
  return r;
}

Handle<Material>& Skybox() {
  static Handle<Material> m;
  return m;
}

}  // namespace

void Graphics::DrawMesh(Mesh* mesh, Vector3 position, Quaternion rotation, Material* material, int layer) {
  if (!mesh || !material) return;
  DrawRecord& r = Record();
  const int now = Time::frameCount();
  r.Advance(now);
  r.current.push_back(DrawMeshCall{mesh, position, rotation, material, layer, now});
  ++r.total;
}

std::vector<DrawMeshCall> Graphics::recordedDraws() {
  DrawRecord& r = Record();
  r.Advance(Time::frameCount());
  std::vector<DrawMeshCall> all = r.previous;
  all.insert(all.end(), r.current.begin(), r.current.end());
  return all;
}

long long Graphics::drawCount() { return Record().total; }

void Graphics::ClearRecordedDraws() { Record() = DrawRecord{}; }

Material* RenderSettings::skybox() {
  Material* m = Skybox().get();
  // The handle can still hold a material that has been destroyed; callers get nullptr for it.
  return m && m->alive() ? m : nullptr;
}

void RenderSettings::set_skybox(Handle<Material> m) { Skybox() = std::move(m); }

}  // namespace lt
