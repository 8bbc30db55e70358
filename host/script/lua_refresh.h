// LuaRefresh: re-runs one script file on request (bound to a UI control in a scene).
#pragma once

#include <string>

#include "engine/scene/component.h"

namespace lt {

class LuaRefresh : public Behaviour {
  LT_OBJECT(LuaRefresh)
 public:
  std::string lua_file_ = "Refresh";
  void RefreshLuaFile();
  static void RegisterType();
};

}  // namespace lt
