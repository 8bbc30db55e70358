// Script bindings of the engine's io services: PlayerPrefs, a namespace of statics over the
// preferences store.
#include <optional>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/io/prefs.h"

namespace lt::bind {

// Puts the preferences store within reach of scripts. The getters go through lambdas so that their
// default argument can be left out; the setters, key operations and Save are bound directly to the
// engine's functions and take their arguments as declared there.
void BindIo(lua_State* L) {
  // GetInt("coins") therefore asks the store exactly what GetInt("coins", 0) does.
  Namespace(L, "PlayerPrefs")
      .Static("GetInt",
              [](const std::string& k, std::optional<int> d) { return PlayerPrefs::GetInt(k, d.value_or(0)); })
      .Static("GetFloat",
              [](const std::string& k, std::optional<float> d) { return PlayerPrefs::GetFloat(k, d.value_or(0.0f)); })
      .Static("GetString",
              [](const std::string& k, std::optional<std::string> d) {
                return PlayerPrefs::GetString(k, d.value_or(std::string()));
              })
      .Static("SetInt", &PlayerPrefs::SetInt)
      .Static("SetFloat", &PlayerPrefs::SetFloat)
      .Static("SetString", &PlayerPrefs::SetString)
      .Static("HasKey", &PlayerPrefs::HasKey)
      .Static("DeleteKey", &PlayerPrefs::DeleteKey)
      .Static("DeleteAll", &PlayerPrefs::DeleteAll)
      .Static("Save", &PlayerPrefs::Save);
}

}  // namespace lt::bind
