// Sky for scripts. Its settings are the fields of its declaration; the gradient (a live
// Gradient: assigning one copies its keys in, as SetGradient does) and the state are
// properties.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/sky.h"

namespace lt {

void BindSky(lua_State* L) {
  bind::Enum(L, "EnumTextureSize",
             {{"_32x1", 32}, {"_64x1", 64}, {"_128x1", 128}, {"_256x1", 256}, {"_512x1", 512}, {"_1024x1", 1024}});
  bind::Class<Sky, Behaviour>(L, "Sky")
      .Property(
          "SkyGradient", [](const Sky& s) { return s.SkyGradient.get(); }, &Sky::SetGradient)
      .Property("isBlending", [](const Sky& s) { return s.isBlending; })
      .Property("_blendFactor", [](const Sky& s) { return s._blendFactor; })
      .Property("_blendGradient", [](const Sky& s) { return s._blendGradient.get(); })
      .Property("_material", [](const Sky& s) { return s._material.get(); })
      .Property("_tex0", [](const Sky& s) { return s._tex0.get(); })
      .Property("_tex1", [](const Sky& s) { return s._tex1.get(); })
      .Property(
          "_tex0Dirty", [](const Sky& s) { return s._tex0Dirty; }, [](Sky& s, bool d) { s._tex0Dirty = d; })
      .Property(
          "_tex1Dirty", [](const Sky& s) { return s._tex1Dirty; }, [](Sky& s, bool d) { s._tex1Dirty = d; })
      .Method("SetGradient", &Sky::SetGradient)
      .Method("StartBlending", &Sky::StartBlending)
      .Method("UpdateBlending", &Sky::UpdateBlending)
      .Method("StopBlending", &Sky::StopBlending);
}

}  // namespace lt
