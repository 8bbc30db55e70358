// The camera post effect that darkens the screen's edges (vignette), blurs them and splits
// colours (chromatic aberration). Headless: nothing is rendered; the component is the state a
// renderer would read, and scripts fade the screen to black by raising `intensity`.
#pragma once

#include "engine/render/material.h"
#include "engine/scene/component.h"

namespace lt {

class VignetteAndChromaticAberration : public Behaviour {
  LT_OBJECT(VignetteAndChromaticAberration)
 public:
  enum AberrationMode { Simple = 0, Advanced = 1 };

  int mode = Simple;
  float intensity = 0.036f;  // vignette strength: 0 none, 1 and above a black screen
  float chromaticAberration = 0.2f;
  float axialAberration = 0.5f;
  float blur = 0;
  float blurSpread = 0.75f;
  float luminanceDependency = 0.25f;
  float blurDistance = 2.5f;
  Handle<Shader> vignetteShader;         // "Hidden/Vignetting"
  Handle<Shader> separableBlurShader;    // "Hidden/SeparableBlur"
  Handle<Shader> chromAberrationShader;  // "Hidden/ChromaticAberration"

  // Looks up each shader left empty by its name ("Hidden/Vignetting", "Hidden/SeparableBlur",
  // "Hidden/ChromaticAberration").
  void FillMissingShaders();

  static void Register();
};

}  // namespace lt
