// BackgroundDome and Cloud for scripts: their settings are the fields of their declarations;
// the mesh and material they took are read-only properties.
#include "bind/class_builder.h"
#include "host/extras/register_extras.h"
#include "host/extras/sky_domes.h"

namespace lt {

void BindSkyDomes(lua_State* L) {
  bind::Class<BackgroundDome, Behaviour>(L, "BackgroundDome")
      .Property("_mesh", [](const BackgroundDome& d) { return d._mesh.get(); })
      .Property("_material", [](const BackgroundDome& d) { return d._material.get(); });
  bind::Class<Cloud, Behaviour>(L, "Cloud")
      .Property("_mesh", [](const Cloud& d) { return d._mesh.get(); })
      .Property("_material", [](const Cloud& d) { return d._material.get(); });
}

}  // namespace lt
