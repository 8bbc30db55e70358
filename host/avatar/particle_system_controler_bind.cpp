// ParticleSystemControler for scripts: its registered fields come from the type declaration;
// here only its methods and properties.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/avatar/particle_system_controler.h"
#include "host/avatar/register_avatar.h"

namespace lt {

// Parent is bound through set_Parent(), so a script's assignment updates bHasParent and the
// rotation along with the handle. Writing the parent_ field alone would leave bHasParent as it
// was, and EndOfFrameStep() decides by that flag whether to follow.
void RegisterAvatarClasses(LuaState& lua) {
  bind::Class<ParticleSystemControler, Behaviour>(lua.L(), "ParticleSystemControler")
      .Property("Parent", &ParticleSystemControler::Parent, &ParticleSystemControler::set_Parent)
      .Property("ps_",
                [](const ParticleSystemControler& c) {
                  // Scripts get a copy without the destroyed systems, so positions can differ from
                  // ps_: if the second of three is gone, the third comes out second.
                  std::vector<Component*> out;
                  for (const Handle<Component>& p : c.ps_)
                    if (p) out.push_back(p.get());
                  return out;
                })
      .Method("Pause", &ParticleSystemControler::Pause)
      .Method("Resume", &ParticleSystemControler::Resume)
      .Method("SetScale", &ParticleSystemControler::SetScale)
      .Method("InitLevelObject", &ParticleSystemControler::InitLevelObject)
      .Method("OnFpsChanged", &ParticleSystemControler::OnFpsChanged)
      .Method("OnSpawned", &ParticleSystemControler::OnSpawned)
      .Method("OnDespawned", &ParticleSystemControler::OnDespawned)
      .Method("DestroyImp_", &ParticleSystemControler::DestroyImp_);
}

}  // namespace lt
