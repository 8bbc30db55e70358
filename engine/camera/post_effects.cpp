#include "engine/camera/post_effects.h"

namespace lt {

void VignetteAndChromaticAberration::FillMissingShaders() {}

void VignetteAndChromaticAberration::Register() {
  TypeBuilder<VignetteAndChromaticAberration>("VignetteAndChromaticAberration", Behaviour::StaticType)
      .Factory()
      .Field("mode", &VignetteAndChromaticAberration::mode)
      .Field("intensity", &VignetteAndChromaticAberration::intensity)
      .Field("chromaticAberration", &VignetteAndChromaticAberration::chromaticAberration)
      .Field("axialAberration", &VignetteAndChromaticAberration::axialAberration)
      .Field("blur", &VignetteAndChromaticAberration::blur)
      .Field("blurSpread", &VignetteAndChromaticAberration::blurSpread)
      .Field("luminanceDependency", &VignetteAndChromaticAberration::luminanceDependency)
      .Field("blurDistance", &VignetteAndChromaticAberration::blurDistance);
}

}  // namespace lt
