/*
 * Fills the effect's empty shader slots by name and declares its fields to the type system, with
 * no rendering of its own.
 */
#include "engine/camera/post_effects.h"

namespace lt {

void VignetteAndChromaticAberration::FillMissingShaders() {
  // A slot already set is kept, so a shader assigned by a template or script wins over the
  // default. Calling again repeats the lookup just for slots that are still empty.
  if (!vignetteShader) vignetteShader = Shader::Find("Hidden/Vignetting");
  if (!separableBlurShader) separableBlurShader = Shader::Find("Hidden/SeparableBlur");
  if (!chromAberrationShader) chromAberrationShader = Shader::Find("Hidden/ChromaticAberration");
}

void VignetteAndChromaticAberration::Register() {
  // The strings are the names under which the fields are known outside C++, so renaming a member
  // must leave its string alone.
  TypeBuilder<VignetteAndChromaticAberration>("VignetteAndChromaticAberration", Behaviour::StaticType)
      .Factory()
      .Field("mode", &VignetteAndChromaticAberration::mode)
      .Field("intensity", &VignetteAndChromaticAberration::intensity)
      .Field("chromaticAberration", &VignetteAndChromaticAberration::chromaticAberration)
      .Field("axialAberration", &VignetteAndChromaticAberration::axialAberration)
      .Field("blur", &VignetteAndChromaticAberration::blur)
      .Field("blurSpread", &VignetteAndChromaticAberration::blurSpread)
      .Field("luminanceDependency", &VignetteAndChromaticAberration::luminanceDependency)
      .Field("blurDistance", &VignetteAndChromaticAberration::blurDistance)
      .Field("vignetteShader", &VignetteAndChromaticAberration::vignetteShader)
      .Field("separableBlurShader", &VignetteAndChromaticAberration::separableBlurShader)
      .Field("chromAberrationShader", &VignetteAndChromaticAberration::chromAberrationShader);
}

}  // namespace lt
