// Helper's sound operations and GetCurFPS for scripts; they join the Helper class table that
// the script host bound before.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/scene/game_object.h"
#include "host/script/helper.h"
#include "host/script/helper_sound.h"

namespace lt {

namespace {
// PlayMusic([go,] musicFile, volume [, l]): the object form when the first argument is an
// object, or nil followed by something other than the volume (a missing object); otherwise
// the file form (a nil file included). `l` defaults to true, nil included.
int PlayMusic(lua_State* L) {
  const bool objectForm = lua_type(L, 1) == LUA_TUSERDATA || (lua_isnil(L, 1) && lua_type(L, 2) != LUA_TNUMBER);
  const int first = objectForm ? 2 : 1;
  std::optional<std::string> file;
  if (!bind::IsNoneOrNil(L, first)) file = bind::Check<std::string>(L, first);
  const float volume = static_cast<float>(luaL_checknumber(L, first + 1));
  const bool loop = bind::IsNoneOrNil(L, first + 2) ? true : lua_toboolean(L, first + 2) != 0;
  if (first == 1) {
    HelperSound::PlayMusic(file, volume, loop);
  } else {
    GameObject* go = bind::IsNoneOrNil(L, 1) ? nullptr : bind::Check<GameObject*>(L, 1);
    HelperSound::PlayMusic(go, file, volume, loop);
  }
  return 0;
}
}  // namespace

void RegisterHelperSound(LuaState& lua) {
  using S = std::optional<std::string>;
  bind::Class<Helper>(lua.L(), "Helper")
      .RawStatic("PlayMusic", PlayMusic)
      .Static("StopMusic", &HelperSound::StopMusic)
      .Static("SetHeroFootStepSound", [](const S& name) { HelperSound::SetHeroFootStepSound(name); })
      .Static("SetHeroRideStepSound", [](const S& name) { HelperSound::SetHeroRideStepSound(name); })
      .Static("GetCurFPS", &HelperSound::GetCurFPS);
}

}  // namespace lt
