// The services host folders take from one another are wired by the real lanthorn's start-up:
// a script folder reaches, through Helper and the object guard, what the boot folder and the
// channel bridge provide to the script host, and each answer comes from the provider rather
// than from the "not available in this build" of an unwired service.
#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

constexpr const char* kMain = R"(
local function say(name, ok, detail) print("SV " .. name .. " " .. tostring(ok) .. (detail and (" " .. detail) or "")) end
local function try(f, ...)
  local ok, r = pcall(f, ...)
  if ok then return true, tostring(r) end
  return false, tostring(r)
end

-- The boot folder's operations that Helper forwards to.
local ok, r = try(Helper.GetDownloadQueueStatus)
say("queue-status", ok and tonumber(r) ~= nil, r)
ok, r = try(Helper.GetAllPackSize, 3, 1)
say("pack-size", ok and tonumber(r) ~= nil, r)
ok, r = try(Helper.GetFastDownloadPackStatus)
say("fast-status", ok and tonumber(r) ~= nil, r)
-- The channel bridge's installation id.
ok, r = try(Helper.GetInstallationUUID)
say("installation-id", ok and #r == 32 and r == GameLuaAPI.getUUID(), r)
-- The boot object the script host must not let scripts destroy.
ok, r = try(Object.Destroy, Helper.mainLogicObj)
say("boot-object-kept", not ok and string.find(r, "belongs to the host", 1, true) ~= nil)

function Main_Update() Application.Quit(0) end
)";

class ServicesRunTest : public RunFixture {};

TEST_F(ServicesRunTest, TheStartUpWiresWhatTheScriptHostTakesFromOthers) {
  Script("Main.lua", kMain);
  Script("SceneManager.lua", "return {}");
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "600"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string all = r.out + r.err;
  for (const char* name : {"queue-status", "pack-size", "fast-status", "installation-id", "boot-object-kept"})
    EXPECT_NE(all.find(std::string("SV ") + name + " true"), std::string::npos) << name << "\n" << all;
  EXPECT_EQ(all.find("not available in this build"), std::string::npos) << all;
}

}  // namespace
}  // namespace lt::testing
