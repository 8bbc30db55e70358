// The sky's per-frame cost when nothing changed, next to the cost of a frame that resamples its
// gradient texture (the reference: what every frame would cost without the dirty flag), at the
// largest texture size. Prints the pixels written by the unchanged frames (goal: none), both
// costs per frame and their ratio.
#include <chrono>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/render_types.h"
#include "engine/scene/game_object.h"
#include "host/extras/sky.h"

namespace {

using Clock = std::chrono::steady_clock;

double PerFrameMicros(lt::Sky& sky, int frames, bool dirtyEachFrame) {
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    if (dirtyEachFrame) sky._tex0Dirty = true;
    sky.Update();
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

}  // namespace

int main() {
  lt::RegisterRenderTypes();
  lt::Sky::Register();
  lt::Handle<lt::GameObject> go = lt::GameObject::Create("sky");
  lt::Sky* sky = go->AddComponent<lt::Sky>();
  sky->SkyboxShader = lt::Shader::Find("Skybox/6 Sided");
  sky->TextureSize = lt::EnumTextureSize::_1024x1;
  sky->SunColor = lt::Color(0.5f, 0.4f, 0.2f, 1);
  sky->MoonAlpha = 0.5f;
  sky->SpaceAlpha = 0.5f;
  sky->Update();  // makes the material and the texture, samples once

  constexpr int kFrames = 20000;
  const int64_t before = sky->_tex0->pixelWrites();
  const double unchanged = PerFrameMicros(*sky, kFrames, false);
  const int64_t written = sky->_tex0->pixelWrites() - before;
  const double resampled = PerFrameMicros(*sky, kFrames / 10, true);

  std::printf("sky, 1 x 1024 gradient texture, %d frames\n", kFrames);
  std::printf("  pixels written by unchanged frames: %lld (goal: 0)\n", static_cast<long long>(written));
  std::printf("  unchanged frame:  %.3f us\n", unchanged);
  std::printf("  reference, a frame that resamples: %.3f us\n", resampled);
  std::printf("  ratio unchanged / resampled: %.4f\n", unchanged / resampled);
  return written == 0 ? 0 : 1;
}
