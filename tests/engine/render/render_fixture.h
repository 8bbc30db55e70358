// A world stepped with a fixed delta and a Lua state holding the engine's classes, for the
// render tests: scripts build meshes, renderers, materials and particle systems and the test
// reads back what they say.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bind/engine_bind.h"
#include "bind/lua_state.h"
#include "engine/core/time.h"
#include "engine/render/render_types.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {

class RenderScriptTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterRenderTypes();
    lua = std::make_unique<LuaState>();
    bind::RegisterEngine(lua->L());
  }
  void TearDown() override {
    lua.reset();  // releases its object references while the world still exists
    Time::SetTimeScale(1);
    SceneTest::TearDown();
  }
  void Run(const std::string& code) { lua->DoString(code, "=test"); }
  // Runs `code`, which sets the global `result`, and gives it.
  template <class T>
  T Eval(const std::string& code) {
    lua->DoString(code, "=test");
    return lua->GetGlobal("result").As<T>();
  }
  // The message of the error `code` raises (empty when it raises none).
  std::string ErrorOf(const std::string& code) {
    return Eval<std::string>("local ok, e = pcall(function() " + code + " end) result = ok and '' or tostring(e)");
  }
  std::unique_ptr<LuaState> lua;
};

}  // namespace lt::test
