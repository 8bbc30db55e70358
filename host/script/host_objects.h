// The scene objects the host keeps for itself, as scripts must see them: the boot object's
// scene object (the one carrying `Bootstrap`, also `Helper.mainLogicObj`) is the host's own.
// Destroying it from a script (`Object.Destroy`, `Object.DestroyImmediate`, or the same
// through `GameObject`, a found or cached reference, one of its ancestors, its `Bootstrap` or
// its `Transform`) is refused with a Lua error, because its teardown disposes the very script
// runtime the call is running in. Other objects destroy as before.
//
// The boot object lives in a folder above this one, which provides it as the BootObjectSource
// service (host/script/script_services.h). Frame thread only.
#pragma once

#include <string>

namespace lt {

class GameObject;
class LuaState;
class Object;

// The boot object's scene object while one is running, else null.
GameObject* BootObject();

// Why scripts may not destroy `target` ("" when they may).
std::string WhyHostOwned(const Object* target);

// Wraps the scripts' Object.Destroy and Object.DestroyImmediate with the refusal above. Runs
// as a registrar after the engine's classes are bound.
void RegisterHostObjectGuard(LuaState& lua);

}  // namespace lt
