// Review checks through the real executable: script sets that use only the script-visible
// names, against a real loopback peer where one is needed. Each scripted check runs in one
// lanthorn run and reports "REVIEW <name> ok" or "REVIEW <name> FAIL <why>" on the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Writes Lua scripts into the run's script folder, starts the executable on them and judges the
// run by its exit status and its captured log. Three tests build a list of checks: MainRunning
// turns it into one Main.lua, and ExpectAllHold looks up each result in the log by name, so both
// must get the same list. The other two write their scripts directly. The last test also starts a
// socket thread that must be listening before the script connects, and whose bytes are collected
// after the run.
struct Check {
  std::string name;
  std::string body;    // a Lua function body: returns true, or false/a text saying what is wrong
  std::string logged;  // text the check makes the log show ("" for none)
};

// A Lua string literal holding `s` (long brackets; our paths hold no "]==]").
std::string LuaText(const std::string& s) { return "[==[" + s + "]==]"; }

class ReviewTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    // An inert SceneManager by default, so a test that is not about it only has to write Main.lua.
    Script("SceneManager.lua", "return {}");
  }
  // Main.lua running every check once, on its first frame, then ending the run.
  void MainRunning(const std::vector<Check>& checks, const std::string& prelude = "") {
    // The prelude comes first in the file, so globals it sets, such as PEER_PORT, exist before any
    // check runs.
    std::string main = prelude + "\nlocal checks = {}\n";
    // Each check becomes a pair of name and function. The name is quoted by LuaText, but the body
    // is pasted as raw Lua and must form a complete function body.
    for (const Check& c : checks)
      main += "checks[#checks + 1] = {" + LuaText(c.name) + ", function()\n" + c.body + "\nend}\n";
    // pcall keeps an error in one check from stopping those after it. Only an exact true counts as
    // ok: false, nil or a text is logged as a failure, so a body that returns "not connected" logs
    // "FAIL not connected". `done` is set before the loop, so a further frame after
    // Application.Quit cannot run the checks twice.
    main += R"(
local done = false
function Main_Update()
  if done then return end
  done = true
  for _, c in ipairs(checks) do
    local ok, res = pcall(c[2])
    if ok and res == true then
      Debug.Log("REVIEW " .. c[1] .. " ok")
    else
      Debug.Log("REVIEW " .. c[1] .. " FAIL " .. tostring(res))
    end
  end
  Application.Quit()
end
)";
    Script("Main.lua", main);
  }
  void ExpectAllHold(const std::vector<Check>& checks, const RunResult& r) {
    EXPECT_EQ(r.code, 0) << r.err;
    for (const Check& c : checks) {
      SCOPED_TRACE(c.name);
      // The newline after "ok" ties the match to the end of the log line. In the failure message,
      // find gives npos when the check never reported; std::min turns that into the log's size,
      // because substr throws for a start beyond the end.
      EXPECT_NE(r.err.find(std::string("REVIEW ") + c.name + " ok\n"), std::string::npos)
          << "\n"
          << r.err.substr(std::min(r.err.size(), r.err.find(std::string("REVIEW ") + c.name)), 300);
      // This text is searched for in the whole log, not next to the check's own line, so it has to
      // be distinctive.
      if (!c.logged.empty()) {
        EXPECT_NE(r.err.find(c.logged), std::string::npos) << r.err;
      }
    }
  }
  // The frame count is only an upper bound for scripts that fail to end the run; normally
  // Application.Quit comes far earlier.
  std::vector<std::string> Args() const { return Common() + std::vector<std::string>{"--frames", "5000"}; }
};

// Some inputs are chosen so that a wrong rule shows. Id 65560 is 65536 + 24, so cut to 16 bits it
// would collide with 24 and the second handler would receive the message. 0.125 is exact in
// binary, so two decimals is a true tie: half away from zero gives 0.13, half to even 0.12. In the
// SmoothDamp check, `vel == vel` is false only for NaN, and the two bounds exclude the infinities.
TEST_F(ReviewTest, ScriptVisibleNamesAndCallingForms) {
  // The bodies run in this order in one Lua state, so globals and objects made by one check are
  // still there for the next and need distinct names. In the packet check the second argument
  // limits the length: "abcdef" with 3 comes back as "abc", packets leave in the order they were
  // pushed, and a third pop on the empty queue gives nil. The url_ver check compares only the text
  // before "?t=", so the values may differ after it.
  const std::vector<Check> checks = {
      {"Premier.GetTimerManager", R"(
        local t = Premier.GetTimerManager()
        return t ~= nil and t == TimerManager.GetTimerManager() and t == Premier.Instance:GetTimerManager())",
       ""},
      {"Premier caches readable", R"(
        local p = Premier.Instance
        return type(p.animation_events_ex) == "table" and type(p.aniLengthCache) == "table")",
       ""},
      {"HotResManager.url_ver", R"(
        local u, g = HotResManager.url_ver, GameGlobal.url_ver_
        return type(u) == "string" and u:match("^(.-)%?t=") == g:match("^(.-)%?t="))",
       ""},
      {"HotResManager catalogue tables", R"(
        return type(HotResManager.items_) == "table" and type(HotResManager.abcodes_) == "table"
           and type(HotResManager.usePackCache) == "table")",
       ""},
      {"HotResManager.GetBundle and Cache", R"(
        HotResManager.Cache()
        return HotResManager.GetBundle("no_such_bundle") == nil)",
       ""},
      {"Network.PushPacket and PopPacket", R"(
        local n = Premier.Instance:GetNetwork()
        n:PushPacket("abcdef", 3)
        n:PushPacket("xyz", 3)
        local a, b, c = n:PopPacket(), n:PopPacket(), n:PopPacket()
        return a == "abc" and b == "xyz" and c == nil)",
       ""},
      {"Network.LogFormat", R"(Network.LogFormat("net says {0} and {1}", 5, "x") return true)", "net says 5 and x"},
      {"Network.ReconnectStatus", R"(
        local s = Network.ReconnectStatus
        return s.None == 0 and s.Check == 1 and s.StartConnect == 2 and s.Reconnect == 3
           and s.WaitConnect == 4 and s.SendReconnect == 5)",
       ""},
      {"Helper.DecodeWebFile", R"(return type(Helper.DecodeWebFile) == "function")", ""},
      {"Helper.AntiCheat round trip", R"(
        for _, v in ipairs({0, 1, -1, 12345, 2147483647, -2147483648}) do
          local e = Helper.AntiCheatEncode(v)
          if type(e) ~= "string" then return "encode gave " .. type(e) end
          if Helper.AntiCheatDecode(e) ~= v then return "decode of " .. v .. " gave " .. tostring(Helper.AntiCheatDecode(e)) end
        end
        return true)",
       ""},
      {"LuaRefresh.RefreshLuaFile", R"(
        local r = GameObject.New("review_refresh"):AddComponent("LuaRefresh")
        if r.lua_file_ ~= "Refresh" then return "lua_file_ is " .. tostring(r.lua_file_) end
        r.lua_file_ = "ReviewRefresh"
        r:RefreshLuaFile()
        r:RefreshLuaFile()
        return review_refreshed == 2)",
       ""},
      // A handler registered under an id beyond 16 bits keeps its own id.
      {"RegisterLuaModule keeps the whole id", R"(
        function ReviewModule24(action, data) got24 = action end
        function ReviewModule65560(action, data) got65560 = action end
        local p = Premier.Instance
        p:RegisterLuaModule(24, "ReviewModule24")
        p:RegisterLuaModule(65560, "ReviewModule65560")
        p:DispatchNetMessage(24, 3, "")
        return got24 == 3 and got65560 == nil)",
       ""},
      // Optional trailing arguments left out read as absent.
      {"optional last arguments", R"(
        local g = GameObject.New("review_optional")
        local t = g:GetComponentInChildren("Transform")
        g:SetActive()
        return t ~= nil and g.activeSelf == false)",
       ""},
      {"RegisterFunc without its parameter", R"(
        local b = GameObject.Find("GameLogic"):GetComponent("LuaMonoBehavior")
        local stored = b:RegisterFunc(function(...) got = select("#", ...) end, "ReviewEvent")
        b:CallRegisterFunc("ReviewEvent")
        return stored == true and got == 0)",
       ""},
      // Every string parameter takes a number, converted as tostring does.
      {"numbers where strings are expected", R"(
        return Helper.getMD5Str(5) == Helper.getMD5Str("5") and Helper.Encode(12) == "0102"
           and Helper.HmacSha1Sign(1, 2) == Helper.HmacSha1Sign("1", "2"))",
       ""},
      {"Debug.Log with no value", R"(Debug.Log() return true)", "\nnil\n"},
      {"Debug.Log with several values", R"(Debug.Log("a", "b", 3) return true)", "a\tb\t3\n"},
      {"SmoothDamp at delta 0", R"(
        local v, vel = Mathf.SmoothDamp(1, 5, 2, 0.3, math.huge, 0)
        if v ~= 1 then return "value " .. tostring(v) end
        return vel == vel and vel > -math.huge and vel < math.huge)",
       ""},
      {"F2 rounds half away from zero", R"(Helper.LogFormat("fmt {0:F2} {1:F2}", 0.125, -0.125) return true)",
       "fmt 0.13 -0.13\n"},
      {"installation id has one source", R"(
        local a, b = Helper.GetInstallationUUID(), GameLuaAPI.getUUID()
        return a == b and #a == 32)",
       ""},
  };
  // Counts its own executions: the global goes from nil to 1 to 2 over the check's two
  // RefreshLuaFile calls. A file run once and then served from a cache would stay at 1.
  Script("ReviewRefresh.lua", "review_refreshed = (review_refreshed or 0) + 1");
  MainRunning(checks);
  ExpectAllHold(checks, Lanthorn(Args()));
}

TEST_F(ReviewTest, ModulesComeFromTheHostLoaderOnly) {
  // A module beside the script folder, one in the working directory's place reached by a set
  // search path, and a file dressed as a native module: none of them may load.
  std::ofstream(dir_ / "outside.lua") << "outside_loaded = true return {}";
  // Trying to load this file would fail too, so a failed require proves nothing by itself. The
  // check therefore also demands that the error does not mention native.so, which separates a file
  // that was ignored from one that was tried and rejected.
  std::ofstream(dir_ / "native.so") << "not a library";
  // The positive case: without a module that does load, the refusals below would also pass if
  // require failed for every name.
  Script("Inside.lua", "return { here = true }");
  const std::string root = dir_.string();
  // The outside module sets a global as it runs, so the checks catch it being executed even when
  // require ends in an error. A changed package.path stays in force for the checks after it, as
  // they share one state.
  const std::vector<Check> checks = {
      {"host modules load", R"(return require("Inside").here == true)", ""},
      {"no escape upwards", R"(return not pcall(require, "../outside") and outside_loaded == nil)", ""},
      {"no absolute names", "return not pcall(require, " + LuaText(root + "/outside") + ") and outside_loaded == nil",
       ""},
      {"package.path is not searched",
       "package.path = " + LuaText(root + "/?.lua") +
           "\nreturn not pcall(require, 'outside') and outside_loaded == nil",
       ""},
      {"native modules are never loaded",
       "package.cpath = " + LuaText(root + "/?.so") +
           "\nlocal ok, err = pcall(require, 'native')\n"
           "return not ok and not tostring(err):find('native.so', 1, true) or tostring(err)",
       ""},
  };
  MainRunning(checks);
  ExpectAllHold(checks, Lanthorn(Args()));
}

TEST_F(ReviewTest, AFailedHandOverEndsTheRunOnceWithStatusOne) {
  struct Case {
    const char* what;
    const char* main;
    const char* sceneManager;
    const char* says;
  };
  // Each Main logs "main ran" before anything fails, so counting that line shows whether the
  // scripts were started a second time after the failure. In the last two cases Main itself
  // succeeds and the error comes from SceneManager, once while loading and once from its Awake.
  const Case cases[] = {
      {"Main raises", "Debug.Log('main ran') error('main is broken')", "return {}", "main is broken"},
      {"SceneManager raises as it loads", "Debug.Log('main ran')", "error('scene manager is broken')",
       "scene manager is broken"},
      {"SceneManager's Awake raises", "Debug.Log('main ran')",
       "return { Awake = function() error('awake is broken') end }", "awake is broken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script("Main.lua", c.main);
    Script("SceneManager.lua", c.sceneManager);
    // A generous time budget: the run must end on its own, long before it.
    RunResult r =
        Lanthorn({scripts().string(), "--persistent", persistent().string(), "--fps", "30", "--seconds", "600"}, {},
                 std::chrono::seconds(60));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(Occurrences(r.err, "main ran"), 1u) << "Main runs once\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // After the hand-over, an error in SceneManager's Update leaves the run going.
  Script("Main.lua", "local n = 0 function Main_Update() n = n + 1 if n == 5 then Application.Quit() end end");
  // Here SceneManager loads without error and raises only in Update, while Main_Update asks to
  // quit on its fifth call, so the expected status is 0 and not the 1 of the cases above.
  Script("SceneManager.lua", "return { Update = function() error('update is broken') end }");
  RunResult r = Lanthorn(Args());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("update is broken"), std::string::npos) << r.err;  // and the scripts reached their fifth frame
}

TEST_F(ReviewTest, SmoothDampInAPausedGameHoldsItsValueFrameAfterFrame) {
  // The scale is set to 0 in frame 1 and SmoothDamp is called in frames 2, 3 and 4, each time fed
  // with its own last results and no explicit delta. A drift or NaN in any of the three steps
  // would carry into the printed line, which must still show the starting value 1 and velocity 2.
  Script("Main.lua", R"(
    local n, v, vel = 0, 1, 2
    function Main_Update()
      n = n + 1
      if n == 1 then Time.timeScale = 0 end
      if n >= 2 then v, vel = Mathf.SmoothDamp(v, 5, vel, 0.3) end
      if n == 4 then
        Debug.Log(string.format("paused: dt %s value %s velocity %s", tostring(Time.deltaTime), tostring(v), tostring(vel)))
        Application.Quit()
      end
    end
  )");
  RunResult r = Lanthorn(Args());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("paused: dt 0 value 1 velocity 2\n"), std::string::npos) << r.err;
}

// A peer that accepts one connection on a kernel-chosen loopback port and keeps what it reads.
class Peer {
 public:
  Peer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the kernel for a free one; getsockname
    // reads the chosen number back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure port_ stays 0 and no thread is started, which the test notices through port()
    // before it writes any script.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Starts last, when the socket is listening and all members exist, including got_, which is
    // declared after thread_. A client may connect before accept is reached, since the kernel
    // queues it.
    thread_ = std::thread([this] { Serve(); });
  }
  ~Peer() {
    // Ends the wait for a connection within one poll of 100 ms; a connection already accepted is
    // read until its own limits. The listening socket is closed only after the join, so the thread
    // cannot poll a closed descriptor.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  // Waits for the thread to end, so got_ can be read without a lock; a second call finds nothing
  // to join and returns the same bytes.
  std::string received() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  void Serve() {
    // Every wait is bounded: a run that never connects or sends ends the peer after a minute.
    pollfd p{fd_, POLLIN, 0};
    // 600 polls of 100 ms make the minute.
    for (int i = 0; i < 600 && !stop_; ++i)
      if (::poll(&p, 1, 100) > 0) break;
    // After a timeout or a stop no event is set, so accept, which would block, is not reached.
    if (!(p.revents & POLLIN)) return;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    pollfd q{c, POLLIN, 0};
    // TCP may deliver the frame in pieces, so reading goes on until nine bytes are there, the
    // number the test asks for. A poll that times out uses up one of the 600 rounds.
    for (int i = 0; i < 600 && got_.size() < 9; ++i) {
      if (::poll(&q, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      // Zero means the other side closed and a negative value is an error; either way the bytes
      // received so far are kept.
      if (n <= 0) break;
      got_.append(buf, static_cast<size_t>(n));
    }
    ::close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::string got_;
};

TEST_F(ReviewTest, TheScriptsSerialIsTheWireSerialAndTheConnectLineNamesTheZone) {
  Peer peer;
  ASSERT_GT(peer.port(), 0);
  // The serial is set to 5 before the send and must read 6 after it, while the frame on the wire
  // is expected to carry the 5.
  const std::vector<Check> checks = {
      {"connect and send serial 5", R"(
        Helper.tZoneID_ = 7
        Helper.tPackageSerialNumber = 5
        local n = Premier.Instance:GetNetwork()
        n:SetIP("127.0.0.1")
        n:SetPort(PEER_PORT)
        n:Connect()
        if not n:IsConnected() then return "not connected" end
        if not n:SendFromLua(2, 1, 24, 1) then return "send refused" end
        return Helper.tPackageSerialNumber == 6 or ("serial after the send: " .. tostring(Helper.tPackageSerialNumber)))",
       "Zone[7]"},
  };
  MainRunning(checks, "PEER_PORT = " + std::to_string(peer.port()));
  // The run has ended by the time received() is called, so the client's socket is closed and the
  // peer's read loop finishes without waiting out its minute.
  ExpectAllHold(checks, Lanthorn(Args()));
  const std::string got = peer.received();
  ASSERT_GE(got.size(), 9u);
  // The explicit length is needed because the second byte is zero: built from the literal alone,
  // the string would end after one character.
  const std::string scrambled("\x07\x00\x07\x03\x19\x18\x01\x01", 8);
  EXPECT_EQ(got.substr(0, 8), scrambled) << "the example frame with serial 5 after scrambling";
}

}  // namespace
}  // namespace lt::testing
