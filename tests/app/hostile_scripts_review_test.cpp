// Hostile scripts against the real `lanthorn`: time scales that would stop time, attacks on the
// boot object, calls that re-enter the host without end, hierarchies deep and wide enough to
// stall a recursive or quadratic walk, and a signal during a long frame. Each run must end as
// asked with the refusal on its error line, the scripts running on after it, no sanitizer
// report, and the host's preferences store still its own.
#include <signal.h>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

::testing::AssertionResult NoSanitizerReport(const std::string& text) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ThreadSanitizer"})
    if (text.find(mark) != std::string::npos) return ::testing::AssertionFailure() << "sanitizer report: " << mark;
  return ::testing::AssertionSuccess();
}

class HostileScripts : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    Script("SceneManager.lua", "return {}");
  }
  // Main.lua running `attack` in the scripts' first frame (an error there ends that frame's
  // step only), `after` in every later frame, and quitting with "alive" after `quitAt` frames.
  void Attack(const std::string& attack, const std::string& after, int quitAt) {
    Script("Main.lua", "local n = 0\nfunction Main_Update()\n  n = n + 1\n  if n == 1 then\n" + attack +
                           "\n  end\n  if n > 1 then\n" + after + "\n  end\n  if n == " + std::to_string(quitAt) +
                           " then print('alive after ' .. n .. ' frames'); Application.Quit(0) end\nend\n");
  }
};

struct Case {
  const char* what;
  const char* attack;      // Lua run in the first frame of the scripts
  const char* after;       // Lua run in every later frame
  const char* expected;    // text the run must show (its error line or the script's print)
  int quitAt;              // frames of the scripts before they quit
  const char* fixedDelta;  // --fixed-delta, or none
};

TEST_F(HostileScripts, EachAttackIsRefusedOrHeldAndTheScriptsRunOn) {
  const Case cases[] = {
      // Time scales that would stop game time or spin the fixed-step loop.
      {"an infinite time scale",
       "local ok = pcall(function() Time.timeScale = 1/0 end) print('inf', ok, Time.timeScale)", "", "inf\tfalse\t1",
       1000, "0.02"},
      {"a NaN time scale", "local ok = pcall(function() Time.timeScale = 0/0 end) print('nan', ok, Time.timeScale)", "",
       "nan\tfalse\t1", 50, "0.02"},
      {"a negative time scale", "local ok = pcall(function() Time.timeScale = -1 end) print('neg', ok, Time.timeScale)",
       "", "neg\tfalse\t1", 50, "0.02"},
      {"a time scale of 100000 for 1000 frames", "Time.timeScale = 1e5; t0 = Time.time",
       "if n == 1000 then print('time advanced', Time.time - t0 > 9e6, Time.deltaTime > 9999) end",
       "time advanced\ttrue\ttrue", 1000, "0.1"},
      // The boot object's scene object is the host's; the boot object is one per process.
      {"DestroyImmediate of Helper.mainLogicObj", "GameObject.DestroyImmediate(Helper.mainLogicObj)",
       "if n == 2 then print('logic', Helper.mainLogicObj.name) end",
       "the boot object \"GameLogic\" belongs to the host", 5, nullptr},
      {"Destroy of the boot object found by name", "Object.Destroy(GameObject.Find('GameLogic'))",
       "if n == 3 then print('logic', GameObject.Find('GameLogic').name) end",
       "the boot object \"GameLogic\" belongs to the host", 5, nullptr},
      {"DestroyImmediate of the Bootstrap component",
       "Object.DestroyImmediate(Helper.mainLogicObj:GetComponent('Bootstrap'))", "",
       "the boot object \"GameLogic\" belongs to the host", 5, nullptr},
      {"a second Bootstrap", "GameObject.New('Second'):AddComponent('Bootstrap')", "", "the boot object already exists",
       5, nullptr},
      // Re-entry without end.
      {"a click handler invoking its own click",
       "local go = GameObject.New('button')\n"
       "UIEventListener.Get(go).onClick = function(g) UICamera.Notify(g, 'OnClick') end\n"
       "UICamera.Notify(go, 'OnClick')",
       "", "host call depth exceeded", 5, nullptr},
      {"DispatchNetMessage from its own handler",
       "function OnLoop(action, data) Premier.Instance:DispatchNetMessage(77, action, data) end\n"
       "Premier.Instance:RegisterLuaModule(77, 'OnLoop')\n"
       "Premier.Instance:DispatchNetMessage(77, 1, 'x')",
       "", "host call depth exceeded", 5, nullptr},
      {"DoString running itself",
       "local b = GameObject.New('runner'):AddComponent('LuaMonoBehavior')\n"
       "function Again() b:DoString('Again()') end\nAgain()",
       "", "host call depth exceeded", 5, nullptr},
      // Shapes that stall recursive or quadratic walks.
      {"a 20 000-deep SetParent chain, then Find, SetActive and Destroy",
       "local root = GameObject.New('chain0'); local last = root\n"
       "for i = 1, 20000 do local g = GameObject.New('chain' .. i); g.transform:SetParent(last.transform); last = g "
       "end\n"
       "last.transform.position = Vector3.New(1, 2, 3)\n"
       "local found = GameObject.Find('chain20000'); found = found and found.name\n"
       "root:SetActive(false); local off = last.activeInHierarchy; root:SetActive(true)\n"
       "local depth = 0; local t = last.transform; while t.parent do depth = depth + 1; t = t.parent end\n"
       "GameObject.DestroyImmediate(root)\n"
       "print('chain', found, off, depth, GameObject.Find('chain20000') == nil)",
       "", "chain\tchain20000\tfalse\t20000\ttrue", 5, nullptr},
      {"200 000 GameObject.New, then frames", "for i = 1, 200000 do GameObject.New('many') end print('made', 200000)",
       "", "made\t200000", 20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attack(c.attack, c.after, c.quitAt);
    std::vector<std::string> args = Common() + std::vector<std::string>{"--frames", "100000"};
    if (c.fixedDelta) args = args + std::vector<std::string>{"--fixed-delta", c.fixedDelta};
    RunResult r = Lanthorn(args, {}, std::chrono::seconds(300));
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.code, 0) << all.substr(0, 4000);
    EXPECT_NE(all.find(c.expected), std::string::npos) << all.substr(0, 4000);
    EXPECT_NE(all.find("alive after " + std::to_string(c.quitAt) + " frames"), std::string::npos)
        << "the scripts ran on after the attack\n"
        << all.substr(0, 4000);
    EXPECT_EQ(all.find("logic\tnil"), std::string::npos) << all.substr(0, 4000);
    EXPECT_TRUE(NoSanitizerReport(all)) << all.substr(0, 8000);
    EXPECT_NE(ReadFile(persistent() / "prefs.db").find("SQLite format 3"), std::string::npos)
        << "the preferences store is the host's own";
  }
}

// SIGTERM while a frame runs a long stretch of script code that keeps calling the host: the
// frame ends, and the run after it, with status 0 and the closing summary.
TEST_F(HostileScripts, SigtermDuringALongFrameEndsTheRun) {
  Attack("", R"(if n == 5 then
    print('long frame starts')
    local t = os.clock()
    while os.clock() - t < 3 do GameObject.Find('nothing') end
  end)",
         1 << 30);
  RunResult r = Lanthorn(Common(), [](pid_t pid, const fs::path& err) {
    for (int i = 0; i < 6000 && ReadFile(err).find("long frame starts") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGTERM);
  });
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("scripts running"), std::string::npos) << r.out;
  EXPECT_TRUE(NoSanitizerReport(r.out + r.err)) << r.err.substr(0, 8000);
}

// A script stuck in an endless loop of its own never returns to a loop that checks the stop
// request: the first SIGTERM cannot end it cleanly, a second one ends the process at once.
TEST_F(HostileScripts, ARepeatedSigtermEndsAScriptStuckInAnEndlessLoop) {
  Attack("", "if n == 3 then print('spinning'); while true do end end", 1 << 30);
  RunResult r = Lanthorn(Common(), [](pid_t pid, const fs::path& err) {
    for (int i = 0; i < 6000 && ReadFile(err).find("spinning") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Signals of one kind do not queue: send until the process has ended (a zombie ignores them).
    const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 600; ++i) {
      const std::string s = ReadFile(stat);
      const size_t close = s.rfind(')');
      if (close == std::string::npos || s.compare(close, 3, ") Z") == 0) break;
      ::kill(pid, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  EXPECT_EQ(r.code, -1) << "ended by the signal\n" << r.err.substr(0, 4000);
  EXPECT_NE(r.err.find("spinning"), std::string::npos) << r.err.substr(0, 4000);
}

}  // namespace
}  // namespace lt::testing
