// Helper's effect loader: spawns an effect from the pools "fx" / "skillfx" within Helper's
// limits and gives it its effect controller.
#pragma once

#include <optional>
#include <string>

#include "engine/math/vector.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

class LuaState;

// Helper.LoadEffect(f, loc, fAngle, poolType = 0, targetTrans = none, bone = ""): the instance,
// or nullptr when f is empty or "0", the pool is missing, inactive or full, the template cannot
// be read (after an error line) or the spawn fails.
GameObject* LoadEffect(const std::optional<std::string>& f, Vector3 loc, float fAngle, int poolType = 0,
                       Transform* targetTrans = nullptr, const std::string& bone = "");

// The template name of an effect file: backslashes as slashes, the part after the last one.
std::string EffectTemplateName(const std::string& f);

// The frame rate the effect loader hands to a new effect's detail switch.
float EffectLoaderFps();

// Adds LoadEffect to the scripts' Helper table.
void RegisterHelperEffects(LuaState& lua);

}  // namespace lt
