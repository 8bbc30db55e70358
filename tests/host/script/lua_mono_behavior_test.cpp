/*
 * Tests the component that ties a Lua table to a game object and forwards engine events to the
 * table's functions. Running a script file binds the returned table, collects its event functions
 * by name and calls Awake at once; the other events follow as frames are stepped or the object
 * changes state. Scripts append what they receive to global Lua lists, which the tests read back
 * as text, so the order of events is checked along with their arguments. UI callbacks and web
 * requests use the same table, naming the function to call. The web tests run against a local
 * server and step frames until the answer arrives.
 */
#include "host/script/lua_mono_behavior.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "engine/io/paths.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_events.h"
#include "engine/web/web_request.h"
#include "script_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/closed_port.h"
#include "tests/support/loopback_http.h"

namespace lt::test {
namespace {

// go_ owns the component, so b_ is a plain pointer that is valid as long as the object lives.
class LuaMonoBehaviorTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    Lua();
    go_ = GameObject::Create("Hero");
    b_ = go_->AddComponent<LuaMonoBehavior>();
  }
  // The object is released before the base teardown, while the rest of the fixture still stands.
  void TearDown() override {
    go_.reset();
    ScriptFixture::TearDown();
  }
  // A behaviour file that records its events in the global list `ev`.
  void RecordingScript(const std::string& name) {
    Script(name + ".lua", R"(
      ev = ev or {}
      local T = {}
      local function rec(s) ev[#ev + 1] = s end
      function T.Awake(self, ...) rec("Awake:" .. tostring(self == T) .. ":" .. select('#', ...)) end
      function T.Start() rec("Start") end
      function T.Update(...) rec("Update" .. table.concat({...}, ",")) end
      function T.OnEnable() rec("OnEnable") end
      function T.OnDisable() rec("OnDisable") end
      function T.OnDestroy() rec("OnDestroy") end
      function T.OnApplicationFocusTrue() rec("FocusTrue") end
      function T.OnApplicationFocusFalse() rec("FocusFalse") end
      function T.Echo(self, a, b) return self == T, a, b end
      return T
    )");
  }
  // The fallback to an empty table lets this be called before a script has created the list.
  std::string Events() { return Eval<std::string>("table.concat(ev or {}, ' ')"); }

  Handle<GameObject> go_;
  LuaMonoBehavior* b_ = nullptr;
};

// Awake runs inside RunLuaFile, while Start waits for the first frame. No OnEnable is recorded
// until the component is switched off and on again. Update must get no table: its recorder joins
// its arguments with table.concat, which raises an error for a table.
TEST_F(LuaMonoBehaviorTest, RunLuaFileBindsTheTableAndForwardsEvents) {
  RecordingScript("Rec");
  b_->RunLuaFile("Rec");
  ASSERT_TRUE(b_->GetTable().isTable());
  EXPECT_EQ(b_->LuaFile_(), "Rec");
  EXPECT_EQ(Events(), "Awake:true:0") << "Awake gets the table, nothing else";
  // The script also defines Echo, which is not an event and so is not counted.
  EXPECT_EQ(b_->functions_.size(), 8u);  // every event but OnClick

  Step();
  EXPECT_EQ(Events(), "Awake:true:0 Start Update");
  world_->SetApplicationFocus(false);
  world_->SetApplicationFocus(true);
  b_->set_enabled(false);
  b_->set_enabled(true);
  EXPECT_EQ(Events(), "Awake:true:0 Start Update FocusFalse FocusTrue OnDisable OnEnable");
}

// gameObject must be set on the table before Awake runs, because Awake already reads it.
TEST_F(LuaMonoBehaviorTest, TheTableKnowsItsGameObject) {
  Script("G.lua", "local T = {}; function T.Awake(self) seen = self.gameObject.name end; return T");
  b_->RunLuaFile("G");
  EXPECT_EQ(Eval<std::string>("seen"), "Hero");
}

// No return value, a value of another type and a runtime error are treated alike: the call returns
// false, logs one message and leaves no table. Unlike LuaManager's RunLuaFile, the error does not
// reach the caller as an exception.
TEST_F(LuaMonoBehaviorTest, AFileThatReturnsNoTable) {
  for (const char* body : {"x = 1", "return 42", "error('boom')"}) {
    SCOPED_TRACE(body);
    // Without clearing, the message from an earlier round would satisfy the check below.
    logs_.clear();
    Script("NoTable.lua", std::string("awoken = false\n") + body);
    EXPECT_FALSE([&] {
      b_->set_LuaFile_("NoTable");
      return b_->ExecuteLuaFile();
    }());
    EXPECT_TRUE(Logged("Lua脚本没有返回Table对象：NoTable", LogType::Error));
    EXPECT_FALSE(b_->GetTable());
  }
  // An empty file name fails as well.
  b_->set_LuaFile_("");
  EXPECT_FALSE(b_->ExecuteLuaFile());
}

// Setting the file name does not run the file, so there is no table yet; the name serves just to
// identify the script in the messages.
TEST_F(LuaMonoBehaviorTest, CallAndRegisterBeforeATableExist) {
  b_->set_LuaFile_("Later");
  EXPECT_FALSE(b_->CallLuaFunction("Foo"));
  EXPECT_TRUE(Logged("Lua脚本：Later 执行函数 Foo 失败", LogType::Error));
  EXPECT_FALSE(b_->Register("Update"));
  EXPECT_TRUE(Logged("Lua脚本：Later 执行函数 Update 失败", LogType::Error));
}

// A registered function replaces the table's own handler for that event and is called with the
// stored argument alone. The refused registration changes nothing: the frames still deliver x, not
// y.
TEST_F(LuaMonoBehaviorTest, RegisterFuncParamSurvivesAutoRegister) {
  RecordingScript("Rec");
  b_->RunLuaFile("Rec");
  Run("ev = {}; function fx(...) ev[#ev + 1] = 'fx:' .. table.concat({...}, ',') end");
  ASSERT_TRUE(b_->RegisterFunc(Lua().GetGlobal("fx"), "Update", std::string("x")));
  EXPECT_FALSE(b_->RegisterFunc(LuaRef(), "Update", std::string("y"))) << "none is refused";
  Step(2);
  EXPECT_EQ(Events(), "Start fx:x fx:x");
  // Registering again from the table brings back its own Update but keeps the argument stored for
  // that event, so the handler receives x and records "Updatex".
  b_->AutoRegister();
  Run("ev = {}");
  Step();
  EXPECT_EQ(Events(), "Updatex") << "the table's Update, with the kept argument";
}

// Calls by name pass the table first and return all results of the function. A missing function
// returns no values at all, not even nil, so the count is 0.
TEST_F(LuaMonoBehaviorTest, ScriptsDriveTheBehaviourThroughTheBinding) {
  RecordingScript("Rec");
  Lua().SetGlobal("beh", b_);
  Run(R"(
    beh:RunLuaFile("Rec")
    local same, a, b = beh:CallLuaFunction("Echo", 1, "two")
    echoed = tostring(same) .. a .. b
    missing = select('#', beh:CallLuaFunction("NoSuchFunction"))
    beh:UnRegister("Update")
    registered = beh:Register("Start")
    beh:RegisterFunc(function(p) ev[#ev + 1] = "custom:" .. p end, "Custom", "p1")
    beh:CallRegisterFunc("Custom")
    file = beh.LuaFile_
  )");
  EXPECT_EQ(Eval<std::string>("echoed"), "true1two");
  EXPECT_EQ(Eval<int>("missing"), 0);
  EXPECT_TRUE(Eval<bool>("registered"));
  EXPECT_EQ(Eval<std::string>("file"), "Rec");
  Step();
  // The custom call runs at once from the script, whereas Start waits for the frame and therefore
  // comes last.
  EXPECT_EQ(Events(), "Awake:true:0 custom:p1 Start") << "Update was unregistered";
}

// Destroying the component directly delivers both events immediately, without waiting for a frame.
// Emptying the function list is what keeps later frames silent.
TEST_F(LuaMonoBehaviorTest, DestroyRunsDisableAndDestroyThenEmpties) {
  RecordingScript("Rec");
  b_->RunLuaFile("Rec");
  Run("ev = {}");
  b_->Destroy();
  EXPECT_EQ(Events(), "OnDisable OnDestroy");
  EXPECT_TRUE(b_->functions_.empty());
  Step();
  EXPECT_EQ(Events(), "OnDisable OnDestroy") << "nothing after Destroy";
}

// Here the runtime goes first, so the function references held by the component point into a
// closed state. The destruction must skip the script events; the test checks just the handle, as
// reading the event list would need a runtime.
TEST_F(LuaMonoBehaviorTest, NoDisableOrDestroyEventsWithoutARuntime) {
  RecordingScript("Rec");
  b_->RunLuaFile("Rec");
  Step();
  LuaManager::Instance().Destroy();
  lt::Destroy(go_.get());
  Step();  // must not touch the closed state
  EXPECT_FALSE(go_);
}

// The object still gets one full Update in the frame after the call, then OnDisable and OnDestroy.
// The second step adds nothing.
TEST_F(LuaMonoBehaviorTest, DestroyedObjectGetsNoMoreEvents) {
  RecordingScript("Rec");
  b_->RunLuaFile("Rec");
  Step();
  Run("ev = {}");
  lt::Destroy(go_.get());  // takes effect at the end of the next frame
  Step();
  Step();
  EXPECT_EQ(Events(), "Update OnDisable OnDestroy");
}

// An error must not unregister the handler: n reaches 3 because the function is called again in
// each of the three frames.
TEST_F(LuaMonoBehaviorTest, ScriptErrorInAnEventIsLoggedAndTheNextFrameRunsAgain) {
  Script("Err.lua", "local T = {}; n = 0; function T.Update() n = n + 1; error('bad update') end; return T");
  b_->RunLuaFile("Err");
  Step(3);
  EXPECT_EQ(Eval<int>("n"), 3);
  EXPECT_TRUE(LoggedContaining("bad update"));
  EXPECT_EQ(b_->functions_.count("Update"), 1u) << "the component is unchanged";
}

// The queued function runs once, after the Update of the same frame, and receives the table as
// self.
TEST_F(LuaMonoBehaviorTest, WaitForEndOfFrameRunsAfterTheFramesUpdate) {
  Script("W.lua", R"(
    local T = {}
    order = {}
    function T.Update(self) order[#order + 1] = "update" end
    function T.Done(self) order[#order + 1] = "end" end
    return T
  )");
  b_->RunLuaFile("W");
  Step();
  // Drops the entry from the warm-up frame, so the list starts with the frame under test.
  Run("order = {}");
  b_->AddWaitForEndOfFrame("Done");
  Step();
  EXPECT_EQ(Eval<std::string>("table.concat(order, ' ')"), "update end");
  Step();
  EXPECT_EQ(Eval<std::string>("table.concat(order, ' ')"), "update end update") << "once only";
}

// An unknown type is logged and gives null; a null object gives null too.
TEST_F(LuaMonoBehaviorTest, AddComponentByName) {
  Handle<GameObject> other = GameObject::Create("Other");
  Component* c = b_->AddComponent(other.get(), "LuaDataComp");
  ASSERT_NE(c, nullptr);
  EXPECT_NE(other->GetComponent("LuaDataComp"), nullptr);
  EXPECT_EQ(b_->AddComponent(other.get(), "NoSuchType"), nullptr);
  EXPECT_TRUE(LoggedContaining("NoSuchType"));
  EXPECT_EQ(b_->AddComponent(nullptr, "LuaDataComp"), nullptr);
}

// Called from host code, a syntax error is thrown to the caller, not logged as it is for frame
// events.
TEST_F(LuaMonoBehaviorTest, DoStringRunsInTheRuntime) {
  b_->DoString("fromDo = 7");
  EXPECT_EQ(Eval<int>("fromDo"), 7);
  EXPECT_THROW(b_->DoString("this is not lua"), LuaError);
}

// Click handlers receive the table and the clicked object, whereas toggle handlers receive the
// table alone, which is why the toggle entry counts 0 extra arguments. A click on the button does
// not trigger the behaviour's own OnClick; that needs a click on its own object.
TEST_F(LuaMonoBehaviorTest, ClicksTogglesAndInputsReachTheTable) {
  Script("Ui.lua", R"(
    local T = {}
    got = {}
    function T.OnFirst(self, obj) got[#got + 1] = "first:" .. obj.name end
    function T.OnSecond(self, obj) got[#got + 1] = "second:" .. obj.name .. ":" .. tostring(self == T) end
    function T.OnToggle(self, ...) got[#got + 1] = "toggle:" .. select('#', ...) end
    function T.OnInput(self) got[#got + 1] = "input" end
    function T.OnClick() got[#got + 1] = "own click" end
    return T
  )");
  b_->RunLuaFile("Ui");
  Handle<GameObject> button = GameObject::Create("Button");
  b_->AddClick(button.get(), "OnFirst");
  b_->AddClick(button.get(), "OnSecond");  // replaces the first
  UICamera::Notify(button.get(), "OnClick");
  auto* toggle = button->AddComponent<UIToggle>();
  auto* input = button->AddComponent<UIInput>();
  b_->AddToggleChange(toggle, "OnToggle");
  b_->AddInputChange(input, "OnInput");
  b_->AddToggleChange(nullptr, "OnToggle");  // none: nothing
  // Flipping the current value guarantees a real change, whatever state the toggle starts in.
  toggle->set_value(!toggle->value());
  input->set_value("typed");
  UICamera::Notify(go_.get(), "OnClick");  // the behaviour's own object: its OnClick event
  EXPECT_EQ(Eval<std::string>("table.concat(got, ' ')"), "second:Button:true toggle:0 input own click");
}

// The whole scenario runs inside Awake, so callbacks can be attached by name and fired before
// RunLuaFile returns. This works because the table is already bound when Awake is called.
TEST_F(LuaMonoBehaviorTest, ScriptsDriveTheUIToolkit) {
  Script("Ui2.lua", R"(
    local T = {}
    function T.Awake(self)
      local go = GameObject.New("Ok")
      local label = go:AddComponent("UILabel")
      label.text = "[ff0000]Go[-]"
      printed = label.printedText
      local toggle = go:AddComponent("UIToggle")
      self.toggle = toggle
      beh:AddToggleChange(toggle, "OnToggle")
      beh:AddClick(go, "OnOk")
      UIEventListener.Get(go).onPress = function(obj, down) pressed = obj.name .. ":" .. tostring(down) end
      UICamera.Notify(go, "OnClick")
      UICamera.Notify(go, "OnPress")
      toggle.value = true
      local bar = go:AddComponent("UIProgressBar")
      bar.value = 1.5
      barValue = bar.value
    end
    function T.OnOk(self, obj) clicked = obj.name end
    function T.OnToggle(self) toggled = self.toggle.value end
    return T
  )");
  // Must come before RunLuaFile, because Awake uses beh.
  Lua().SetGlobal("beh", b_);
  b_->RunLuaFile("Ui2");
  // The colour tags are removed from the printed text, leaving the bare word.
  EXPECT_EQ(Eval<std::string>("printed"), "Go");
  EXPECT_EQ(Eval<std::string>("clicked"), "Ok");
  EXPECT_TRUE(Eval<bool>("toggled"));
  EXPECT_EQ(Eval<double>("barValue"), 1.0) << "clamped";
  // The press is sent without a value, so the test checks the object's name and leaves the second
  // part open. The tostring turns a missing result into a plain failed comparison.
  EXPECT_NE(Eval<std::string>("tostring(pressed)").find("Ok:"), std::string::npos);
}

// Adds a local web server and a script whose callback copies the fields of each answer into a
// list. It also notes whether the table it received is the global WWWTableTemp.
class LoadWWWTest : public LuaMonoBehaviorTest {
 protected:
  void SetUp() override {
    LuaMonoBehaviorTest::SetUp();
    server_.Get("/ok",
                [](const httplib::Request&, httplib::Response& r) { r.set_content("hello\0world", 11, "text/plain"); });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("not here", "text/plain");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    ASSERT_TRUE(http_.Start());
    // The port is known once the server has started, so it is read here and not earlier.
    port_ = http_.port();
    Script("Web.lua", R"(
      local T = {}
      results = {}
      function T.OnWeb(self, r)
        results[#results + 1] = { self = (self == T), same = (r == WWWTableTemp), isDone = r.isDone, text = r.text, err = r.error }
      end
      return T
    )");
    b_->RunLuaFile("Web");
  }
  void TearDown() override {
    http_.Stop();
    LuaMonoBehaviorTest::TearDown();
  }
  // Steps frames with a 1 ms pause until n results have arrived. After 2000 rounds, at least two
  // seconds, it gives up and the assertion fails. The count must match exactly, so an extra
  // callback fails too. A failed assertion leaves this helper but not the calling test.
  void StepUntilResults(int n) {
    for (int i = 0; i < 2000 && Eval<int>("#results") < n; ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Eval<int>("#results"), n);
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  lt::test::LoopbackHttpServer http_;
  // Refers into http_, so it must be declared after it: members are initialised in order of
  // declaration.
  httplib::Server& server_ = http_.server();
  int port_ = 0;
};

// The body holds a zero byte in the middle: 5 + 1 + 5 = 11 bytes. It must arrive whole, so both
// the handler and the comparison give the length explicitly.
TEST_F(LoadWWWTest, SuccessFillsTheSharedTable) {
  b_->AddWWW(Url("/ok"), "OnWeb");
  StepUntilResults(1);
  EXPECT_TRUE(Eval<bool>("results[1].self and results[1].same"));
  EXPECT_TRUE(Eval<bool>("results[1].isDone"));
  EXPECT_EQ(Eval<std::string>("results[1].text"), std::string("hello\0world", 11));
  EXPECT_EQ(Eval<std::string>("results[1].err"), "");
}

// For failures isDone is false, the text is "faild " followed by the status code and the error is
// not empty. A refused connection has no HTTP status and reports 0. The server's own body, "not
// here", is not passed on.
TEST_F(LoadWWWTest, HttpAndNetworkErrors) {
  b_->AddWWW(Url("/missing"), "OnWeb");
  StepUntilResults(1);
  EXPECT_FALSE(Eval<bool>("results[1].isDone"));
  EXPECT_EQ(Eval<std::string>("results[1].text"), "faild 404");
  EXPECT_NE(Eval<std::string>("results[1].err"), "");

  // A port held bound and never listening: connecting is refused, and nobody can take it meanwhile.
  const lt::test::ClosedPort closed;
  const int dead = closed.port();
  b_->AddWWW("http://127.0.0.1:" + std::to_string(dead) + "/", "OnWeb");
  StepUntilResults(2);
  EXPECT_FALSE(Eval<bool>("results[2].isDone"));
  EXPECT_EQ(Eval<std::string>("results[2].text"), "faild 0");
  EXPECT_NE(Eval<std::string>("results[2].err"), "");
}

// The callback compares its argument with the global, so the new table must be stored under that
// name before the callback runs.
TEST_F(LoadWWWTest, CreatesTheResultTableWhenScriptsHaveNone) {
  Run("WWWTableTemp = nil");
  b_->AddWWW(Url("/ok"), "OnWeb");
  StepUntilResults(1);
  EXPECT_TRUE(Eval<bool>("type(_G.WWWTableTemp) == 'table' and results[1].same"));
}

}  // namespace
}  // namespace lt::test
