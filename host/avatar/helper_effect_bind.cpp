// Helper.LoadEffect for scripts; joins the Helper class table the script host registered.
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "host/avatar/helper_effect.h"
#include "host/script/helper.h"

namespace lt {

void RegisterHelperEffects(LuaState& lua) {
  bind::Class<Helper>(lua.L(), "Helper")
      .Static("LoadEffect", [](std::optional<std::string> f, std::optional<Vector3> loc, std::optional<float> fAngle,
                               std::optional<int> poolType, Transform* targetTrans, std::optional<std::string> bone) {
        return LoadEffect(f, loc.value_or(Vector3()), fAngle.value_or(0.0f), poolType.value_or(0), targetTrans,
                          bone.value_or(""));
      });
}

}  // namespace lt
