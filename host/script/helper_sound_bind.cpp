// Helper's sound operations and GetCurFPS for scripts; they join the Helper class table that
// the script host bound before.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "host/script/helper.h"
#include "host/script/helper_sound.h"

namespace lt {

void RegisterHelperSound(LuaState& lua) {
  using S = std::optional<std::string>;
  bind::Class<Helper>(lua.L(), "Helper")
      .Static("PlayMusic", [](const S& file, float volume, std::optional<bool> l) {
        HelperSound::PlayMusic(file, volume, l.value_or(true));
      })
      .Static("PlayMusic", [](GameObject* go, const S& file, float volume, std::optional<bool> l) {
        HelperSound::PlayMusic(go, file, volume, l.value_or(true));
      })
      .Static("StopMusic", &HelperSound::StopMusic)
      .Static("SetHeroFootStepSound", [](const S& name) { HelperSound::SetHeroFootStepSound(name); })
      .Static("SetHeroRideStepSound", [](const S& name) { HelperSound::SetHeroRideStepSound(name); })
      .Static("GetCurFPS", &HelperSound::GetCurFPS);
}

}  // namespace lt
