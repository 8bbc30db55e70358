// Script folders whose Main.lua runs named checks through the real `lanthorn`: every check prints
// "ok <check>" or "FAIL <check>: <detail>", and the run ends with "checks done, failures N" and
// exit status 0 only when nothing failed.
#pragma once

#include <string>
#include <vector>

#include "tests/app/run_fixture.h"

namespace lt::testing {

// The Checks module's text: check/near/nearV print one line each (near's tolerance defaults to
// `nearEps`), and run() drives one coroutine a frame from Main_Update (wait(n) yields n frames,
// waitFor(cond, n) waits up to n frames for cond). `more` (the folder's own helpers, as
// `function M.name(...)`) goes in before the module is returned.
inline std::string ChecksModule(const std::string& nearEps, const std::string& more = "") {
  return R"lua(local M = {}
local failures = 0
function M.check(name, ok, detail)
  if ok then print("ok " .. name) else failures = failures + 1; print("FAIL " .. name .. ": " .. tostring(detail)) end
end
function M.near(name, a, b, eps)
  eps = eps or )lua" +
         nearEps + R"lua(
  M.check(name, a ~= nil and b ~= nil and math.abs(a - b) <= eps, string.format("%s vs %s", tostring(a), tostring(b)))
end
function M.nearV(name, a, b, eps)
  eps = eps or )lua" +
         nearEps + R"lua(
  M.check(name, (a - b).magnitude <= eps, tostring(a) .. " vs " .. tostring(b))
end
function M.finite(v) return v == v and v ~= math.huge and v ~= -math.huge end
function M.wait(n) for _ = 1, (n or 1) do coroutine.yield() end end
-- Waits up to `n` frames for `cond`; whether it came true.
function M.waitFor(cond, n)
  for _ = 1, n do
    if cond() then return true end
    coroutine.yield()
  end
  return cond()
end
function M.run(body)
  local co = coroutine.create(body)
  function Main_Update()
    if coroutine.status(co) == "dead" then return end
    local ok, err = coroutine.resume(co)
    if not ok then
      print("FAIL script error: " .. tostring(err))
      failures = failures + 1
    end
    if coroutine.status(co) == "dead" then
      print("checks done, failures " .. failures)
      Application.Quit(failures == 0 and 0 or 1)
    end
  end
end
)lua" + more +
         "return M\n";
}

// A script folder with SceneManager.lua and Checks.lua; RunChecks writes Main.lua (with the
// module required as T), runs it for `frames_` fixed frames and expects every check to pass.
class ChecksRunFixture : public RunFixture {
 protected:
  void WriteChecks(const std::string& nearEps, const std::string& more = "") {
    Script("SceneManager.lua", "return {}");
    Script("Checks.lua", ChecksModule(nearEps, more));
  }
  // Runs Main.lua = `body` and expects every check to pass; returns the output.
  std::string RunChecks(const std::string& body, const std::vector<std::string>& more = {}) {
    Script("Main.lua", "local T = require 'Checks'\n" + body);
    RunResult r = Lanthorn(
        Common() + std::vector<std::string>{"--no-update", "--fixed-delta", "0.0333", "--frames", frames_} + more);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("checks done, failures 0"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
    return r.err;
  }
  static void ExpectChecks(const std::string& out, const std::vector<std::string>& names) {
    for (const std::string& n : names) EXPECT_NE(out.find("ok " + n + "\n"), std::string::npos) << n << "\n" << out;
  }

  std::string frames_ = "2000";
};

}  // namespace lt::testing
