// A script error from every kind of place a script runs, through the real executable: each
// shows Lua's traceback indented under its message on stderr and in the --log file, the run
// goes on without --fail-on-error, and --fail-on-error ends it with status 3.
#include <signal.h>

#include <fstream>
#include <thread>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// The failing function every case calls: its frame is the first line of each traceback.
constexpr const char* kFail = R"(local M = {}
function M.Now(where)
  local t = nil
  return t[where]
end
return M
)";

// A script behaviour whose handlers fail when the case names them.
constexpr const char* kBehaviour = R"(local B = {}
function B.Start() if WHERE == "Start" then Fail.Now("start") end end
function B.Update() if WHERE == "Update" then Fail.Now("update") end end
function B.OnClick() Fail.Now("click") end
function B.OnDestroy() if WHERE == "OnDestroy" then Fail.Now("destroy") end end
return B
)";

// Main: sets up the place named by the module Where, then drives it from Main_Update and
// quits on its own after 30 frames of the scripts.
constexpr const char* kMain = R"(WHERE = require("Where")
Fail = require("Fail")
if WHERE == "Main" then Fail.Now("main") end
local thing = GameObject.New("Thing")
local behaviour = thing:AddComponent("LuaMonoBehavior")
behaviour:RunLuaFile("Behaviour")
local timers = Premier.Instance:GetTimerManager()
if WHERE == "timer" then
  local t = timers:Add()
  t.times_ = 1
  t:SetDuration(0.2)
  t.eOnTimer:Add(function() Fail.Now("timer") end)
elseif WHERE == "timer delay" then
  local t = timers:Add()
  t.times_ = 1
  t:SetDuration(0.2)
  t:SetDelay(0.2, function() Fail.Now("delay") end)
elseif WHERE == "listener" then
  UIEventListener.Get(thing).onClick = function() Fail.Now("listener") end
elseif WHERE == "end of frame" then
  behaviour:GetTable().Later = function() Fail.Now("later") end
  behaviour:AddWaitForEndOfFrame("Later")
elseif WHERE == "driver" then
  function Update() Fail.Now("driver") end
elseif WHERE == "SDK" then
  function SdkSays() Fail.Now("sdk") end
elseif WHERE == "network" then
  Login = {}
  function Login.OnMessage(action, payload)
    answered = true
    Fail.Now("net")
  end
  Premier.Instance:RegisterLuaModule(MSG_MODULEID.MSG_MODULEID_LOGIN, "Login.OnMessage")
  local host, port = GameGlobal.gameServer:match("^(.*):(%d+)$")
  local net = Premier.Instance:GetNetwork()
  net:SetIP(host)
  net:SetPort(tonumber(port))
  net:Connect()
  net:SendFromLua(ENDPOINT.ENDPOINT_GAMECLIENT, ENDPOINT.ENDPOINT_GAMESERVER,
                  MSG_MODULEID.MSG_MODULEID_LOGIN, 1, "someone")
end
local co = coroutine.wrap(function()
  coroutine.yield()
  Fail.Now("coroutine")
end)
local n = 0
function Main_Update()
  n = n + 1
  if n == 2 and WHERE == "Main_Update" then Fail.Now("update") end
  if n == 2 and (WHERE == "OnClick" or WHERE == "listener") then UICamera.Click(thing) end
  if n == 2 and WHERE == "OnDestroy" then GameObject.Destroy(thing) end
  if n <= 2 and WHERE == "coroutine" then co() end
  if (n == 30 and WHERE ~= "network") or answered then Application.Quit() end
end
)";

// The dev server with a game port, stopped when the object goes.
class GameServer {
 public:
  explicit GameServer(const fs::path& work) {
    const fs::path out = work / "devserver.out";
    const std::string bin = std::string(LANTHORN_BIN_DIR) + "/lanthorn-devserver";
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen((work / "devserver.err").c_str(), "w", stderr))
        _exit(126);
      ::execl(bin.c_str(), bin.c_str(), "--http-port", "0", "--game-port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 800 && address_.empty(); ++i) {
      std::ifstream in(out);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("tcp://", 0) == 0) address_ = line.substr(6);
      if (address_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~GameServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;
  // "127.0.0.1:PORT", empty when the server did not come up.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

class ScriptErrorPlacesTest : public RunFixture {};

TEST_F(ScriptErrorPlacesTest, EveryPlaceShowsLuaTracebackAndCountsForTheErrorPolicy) {
  Script("SceneManager.lua", "return {}");
  Script("Fail.lua", kFail);
  Script("Behaviour.lua", kBehaviour);
  Script("Main.lua", kMain);
  // The simulated Android side calls a script function by name a few frames in.
  const fs::path android = dir_ / "android.json";
  std::ofstream(android) << R"({"send": [{"after": 3, "method": "RunLuaFunction", "text": "SdkSays"}]})";

  struct Case {
    const char* where;
    const char* line;    // the error line, up to the failing function's message
    const char* first;   // the traceback's first frame
    const char* caller;  // a frame further down
    int goesOn;          // the exit status without --fail-on-error
  };
  const std::string failed = "Fail:4: attempt to index local 't' (a nil value)";
  const char* now = "Fail:4: in function 'Now'";
  const Case cases[] = {
      {"Main", "hand-over failed: ", now, "Main:3: in main chunk", 1},
      {"Main_Update", "Main_Update: ", now, "Main:49: in function <Main:47>", 0},
      {"driver", "Update: ", now, "Main:24: in function <Main:24>", 0},
      {"Start", "Behaviour Start: ", now, "Behaviour:2: in function <Behaviour:2>", 0},
      {"Update", "Behaviour Update: ", now, "Behaviour:3: in function <Behaviour:3>", 0},
      {"OnClick", "Behaviour OnClick: ", now, "[C]: in function 'Click'", 0},
      {"OnDestroy", "Behaviour OnDestroy: ", now, "Behaviour:5: in function <Behaviour:5>", 0},
      {"listener", "UIEventListener.OnClick on \"Thing\": ", now, "[C]: in function 'Click'", 0},
      {"timer", "Main.Update on \"GameLogic\": ", now, "Main:12: in function <Main:12>", 0},
      {"timer delay", "Main.Update on \"GameLogic\": ", now, "Main:17: in function <Main:17>", 0},
      {"end of frame", "frame task of LuaMonoBehavior on \"Thing\" ended with an error: ", now,
       "Main:21: in function <Main:21>", 0},
      {"SDK", "SdkSays: ", now, "Main:26: in function <Main:26>", 0},
      {"network", "ProcessNetMessage: ", now, "Main:31: in function <Main:29>", 0},
      // Lua's coroutine.wrap passes the message on with the position of the resume; the
      // traceback is the resuming side's.
      {"coroutine", "Main_Update: Main:52: ", "[C]: in function 'co'", "Main:52: in function <Main:47>", 0},
  };
  std::unique_ptr<GameServer> server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Script("Where.lua", std::string("return \"") + c.where + "\"");
    std::vector<std::string> args = Common() + std::vector<std::string>{"--fixed-delta", "0.1", "--frames", "300"};
    if (std::string(c.where) == "SDK")
      args = args + std::vector<std::string>{"--set", "android_activity_file=" + android.string()};
    if (std::string(c.where) == "network") {
      server = std::make_unique<GameServer>(dir_);
      ASSERT_FALSE(server->address().empty()) << ReadFile(dir_ / "devserver.err");
      // The login answer fails the handler, and the next frame quits; --seconds only bounds
      // a run whose answer never comes.
      args = {scripts().string(),
              "--persistent",
              persistent().string(),
              "--fps",
              "100",
              "--seconds",
              "60",
              "--set",
              "game_server=" + server->address()};
    }
    const std::string headline = std::string(c.line) + failed + "\n    stack traceback:\n        " + c.first + "\n";
    const fs::path log = dir_ / (std::string("run-") + c.where + ".log");

    RunResult r = Lanthorn(args + std::vector<std::string>{"--log", log.string()});
    EXPECT_EQ(r.code, c.goesOn) << r.err;
    const size_t at = r.err.find("[error] " + headline);
    ASSERT_NE(at, std::string::npos) << "the traceback is indented under the message\n" << r.err;
    const size_t end = r.err.find("\n[", at + 1);
    const std::string block = r.err.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_NE(block.find(std::string("\n        ") + c.caller + "\n"), std::string::npos) << block;
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find(" error: " + headline), std::string::npos) << "and so in the --log file\n" << text;
    if (c.goesOn == 0) {
      EXPECT_NE(r.out.find("scripts running"), std::string::npos) << r.out;
    }

    RunResult strict = Lanthorn(args + std::vector<std::string>{"--fail-on-error"});
    EXPECT_EQ(strict.code, 3) << strict.err;
    EXPECT_NE(strict.err.find("[error] " + headline), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("[error] lanthorn: a script error ends the run (--fail-on-error)\n"), std::string::npos)
        << strict.err;
    server.reset();
  }
}

// A script behaviour's file that does not compile, or is not there, fails the script call that
// asked for it: the line shows that call's traceback and the error policy counts it.
TEST_F(ScriptErrorPlacesTest, ABehaviourFileThatCannotRunIsAScriptError) {
  Script("SceneManager.lua", "return {}");
  Script("Broken.lua", "local x = = 1\nreturn {}\n");
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"Broken", "[error] Broken: Broken:1: unexpected symbol near '='\n"},
      {"Nowhere", "[error] Nowhere: cannot load file 'Nowhere'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Script("Main.lua", std::string(R"(local n = 0
function Main_Update()
  n = n + 1
  if n == 2 then GameObject.New("X"):AddComponent("LuaMonoBehavior"):RunLuaFile(")") +
                           c.file + R"(") end
  if n == 10 then Application.Quit() end
end
)");
    RunResult r = Lanthorn(Common() + std::vector<std::string>{"--frames", "300"});
    EXPECT_EQ(r.code, 0) << r.err;
    const size_t at = r.err.find(c.line);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find(
            "    stack traceback:\n        [C]: in function 'RunLuaFile'\n        Main:4: in function <Main:2>\n", at),
        std::string::npos)
        << r.err;
    RunResult strict = Lanthorn(Common() + std::vector<std::string>{"--frames", "300", "--fail-on-error"});
    EXPECT_EQ(strict.code, 3) << strict.err;
  }
}

}  // namespace
}  // namespace lt::testing
