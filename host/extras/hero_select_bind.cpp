// HeroSelect for scripts: OnAnimationSound and OnAnimationEnd take the event as a table
// ({stringParameter = ..., intParameter = ...}, as an animation event's fields) or as the text
// and the integer themselves.
#include "bind/class_builder.h"
#include "engine/audio/audio_source.h"
#include "host/extras/hero_select.h"
#include "host/extras/register_extras.h"

namespace lt {
namespace bind {
template <>
struct Stack<AnimationEventArgs> {
  // Looks at the Lua type alone; the types of the fields are examined only when check reads them.
  static bool is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  // Reads the three fields one at a time. A nil field keeps the struct's default, so
  // {stringParameter = "hit"} gives the integer 0 and the float 0.
  static AnimationEventArgs check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) throw ArgError(TypeMismatch(L, idx, "animation event table"));
    AnimationEventArgs e;
    lua_getfield(L, idx, "stringParameter");
    // The value just pushed is addressed by its absolute index, lua_gettop, and popped afterwards;
    // the pop keeps a relative idx pointing at the table for the next lua_getfield.
    if (lua_type(L, -1) != LUA_TNIL) e.stringParameter = Stack<std::string>::check(L, lua_gettop(L));
    lua_pop(L, 1);
    lua_getfield(L, idx, "intParameter");
    if (lua_type(L, -1) != LUA_TNIL) e.intParameter = Stack<int>::check(L, lua_gettop(L));
    lua_pop(L, 1);
    lua_getfield(L, idx, "floatParameter");
    if (lua_type(L, -1) != LUA_TNIL) e.floatParameter = Stack<float>::check(L, lua_gettop(L));
    lua_pop(L, 1);
    return e;
  }
};
}  // namespace bind

void BindHeroSelect(lua_State* L) {
  bind::Class<HeroSelect, Behaviour>(L, "HeroSelect")
      .Method("OnAnimationSound", [](HeroSelect& h, AnimationEventArgs e) { return h.OnAnimationSound(e); })
      .Method("OnAnimationSound",
              [](HeroSelect& h, const std::string& text, std::optional<int> loop) {
                // A call with the text alone passes 0, which plays the sound once, since looping
                // needs an integer above 0.
                return h.OnAnimationSound(AnimationEventArgs{text, loop.value_or(0), 0});
              })
      .Method("OnAnimationEnd", [](HeroSelect& h, AnimationEventArgs e) { h.OnAnimationEnd(e); })
      .Method("OnAnimationEnd", [](HeroSelect& h, const std::string& text) {
        h.OnAnimationEnd(AnimationEventArgs{text, 0, 0});
      });
}

}  // namespace lt
