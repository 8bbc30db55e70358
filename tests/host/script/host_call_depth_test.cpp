// Scripts that re-enter the host without end, from a frame's script behaviour: a click handler
// that sends the click again, a message handler that dispatches its own message, DoString
// running itself. Each ends as a script error of that frame's step; the host and the next
// frames go on.
#include <string>

#include "bind/errors.h"
#include "engine/ui/controls.h"
#include "host/script/lua_mono_behavior.h"
#include "host/logic/premier.h"
#include "script_fixture.h"

namespace lt::test {
namespace {

class HostCallDepthTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Lua();
    // A behaviour whose Update runs the global Trigger once per frame and counts frames.
    Script("Driver.lua", R"(
      frames = 0
      local T = {}
      function T.Update() frames = frames + 1; if Trigger then Trigger() end end
      return T
    )");
    go_ = GameObject::Create("Driver");
    b_ = go_->AddComponent<LuaMonoBehavior>();
    b_->RunLuaFile("Driver");
    Lua().SetGlobal("b", b_);
    Lua().SetGlobal("button", go_.get());
  }
  void TearDown() override {
    go_.reset();
    ScriptFixture::TearDown();
  }
  Handle<GameObject> go_;
  LuaMonoBehavior* b_ = nullptr;
};

TEST_F(HostCallDepthTest, EndlessReentryEndsTheFrameStepAsAScriptError) {
  struct Case {
    const char* what;
    const char* setup;  // defines Trigger, which starts the endless loop
  } cases[] = {
      {"a click handler that invokes the click",
       "UIEventListener.Get(button).onClick = function(g) UICamera.Notify(g, 'OnClick') end\n"
       "Trigger = function() UICamera.Notify(button, 'OnClick') end"},
      {"a message handler that dispatches its own message",
       "function OnLoop(action, data) Premier.Instance:DispatchNetMessage(77, action, data) end\n"
       "Premier.Instance:RegisterLuaModule(77, 'OnLoop')\n"
       "Trigger = function() Premier.Instance:DispatchNetMessage(77, 1, 'x') end"},
      {"DoString running itself", "function Again() b:DoString('Again()') end\nTrigger = Again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("Trigger = nil; frames = 0");
    Run(c.setup);
    logs_.clear();
    Step();
    EXPECT_TRUE(LoggedContaining("host call depth exceeded"));
    EXPECT_EQ(bind::host_call_depth, 0);
    // The step ended as for any script error: the host lives and the next frame runs again.
    Run("Trigger = nil");
    Step();
    EXPECT_EQ(Eval<int>("frames"), 2);
    EXPECT_EQ(lua_gettop(Lua().L()), 0);
  }
  // Run from host code outside a frame, the error reaches the caller as a LuaError.
  Run("function Again() b:DoString('Again()') end");
  try {
    Run("Again()");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("host call depth exceeded"), std::string::npos);
  }
}

}  // namespace
}  // namespace lt::test
