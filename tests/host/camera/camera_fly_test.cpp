// The fly-through camera, its cycling values and the camera plot decoder, driven by a script
// through the real `lanthorn` with a fixed delta.
#include <string>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Runs a Lua script inside the real program and judges it from outside, by exit code and printed
// text. The class adds nothing of its own: writing the scripts, the common arguments and starting
// the program come from RunFixture. All the checking is done in the script, and the C++ side just
// confirms that it ran to its end without a failure.
class CameraFlyTest : public RunFixture {};

// Main_Update chooses its checks by frame number, so the branches are one sequence sharing frame,
// cam, fly and focus. Frame 1 builds the scene, frame 3 shows the camera unmoved and then sets the
// focus, and frame 4 sees the first step. The focus at (10, 0, 10) is raised by offsetY_ 3 to (10,
// 3, 10), and radius 6 towards -z gives (10, 3, 4). dst_sequence counts from 0 although the Lua
// list counts from 1, so 1 means the second destination.
constexpr const char* kFly = R"lua(
local failures = 0
local function check(name, ok, detail)
  if ok then print("ok " .. name) else failures = failures + 1; print("FAIL " .. name .. ": " .. tostring(detail)) end
end
local function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-3) end
local frame, cam, fly, focus = 0, nil, nil, nil
function Main_Update()
  frame = frame + 1
  if frame == 1 then
    local camObj = GameObject.New("Main Camera")
    camObj.tag = "MainCamera"
    cam = camObj:AddComponent("Camera")
    cam.transform.position = Vector3.New(1, 2, 3)
    focus = GameObject.New("Focus")
    focus.transform.position = Vector3.New(10, 0, 10)
    fly = GameObject.New("Fly"):AddComponent("CameraFly")
    check("defaults", fly.offsetY_ == 3 and fly.focus_ == nil and fly.radius_.current == 6
      and fly.radius_.time_ == 3 and #fly.radius_.dst == 2 and fly.radius_.dst_sequence == 1
      and fly.alpha_.time_ == 6 and near(fly.alpha_.dst[2], 0.47123894, 1e-6)
      and #fly.beta_.dst == 3 and near(fly.beta_.current, -1.5707964, 1e-6), "")
  elseif frame == 3 then
    check("without a focus the camera is not touched", cam.transform.position == Vector3.New(1, 2, 3),
      tostring(cam.transform.position))
    fly.focus_ = focus.transform
  elseif frame == 4 then
    local p = cam.transform.position
    -- After one step: about 6 units from (10, 3, 10), level with it, on the -z side.
    check("at start 6 units away, level, on the -z side", near(p.x, 10, 0.02) and near(p.y, 3, 0.02)
      and near(p.z, 4, 0.02), tostring(p))
    check("looks at the focus point", (cam.transform.forward - Vector3.New(0, 0, 1)).magnitude < 0.01,
      tostring(cam.transform.forward))
    local off = fly:GetPosition_()
    check("GetPosition_ is the offset", (p - Vector3.New(10, 3, 10) - off).magnitude < 1e-4, tostring(off))
  elseif frame == 400 then
    check("the radius heads for its second destination", fly.radius_.current < 5, fly.radius_.current)

    local one = SmoothValuef.New()
    one.dst = {2}; one.current = 0; one.time_ = 0.1
    for _ = 1, 60 do one:Update() end
    check("one destination: approached, no index past the list", near(one.current, 2, 0.01)
      and one.dst_sequence == 0, one.current .. " " .. one.dst_sequence)
    local none = SmoothValuef.New()
    none.current = 5
    none:Update()
    check("no destination: nothing moves", none.current == 5, none.current)
    local cyc = SmoothValuef.New()
    cyc.dst = {0, 1}; cyc.current = 0; cyc.time_ = 0.05
    local seen = {}
    for _ = 1, 400 do cyc:Update(); seen[cyc.dst_sequence] = true end
    check("cycles and wraps", seen[0] and seen[1], "")

    -- point 1: fov 1.0; point 2: one monster (monsterId 7, skillId 2); speed 2.0
    local bytes = string.char(0x0A, 0x05, 0x0D, 0x00, 0x00, 0x80, 0x3F,
                              0x0A, 0x06, 0x2A, 0x04, 0x08, 0x07, 0x30, 0x02,
                              0x15, 0x00, 0x00, 0x00, 0x40)
    local plot = CameraPlot.Decode(bytes)
    check("plot speed and points", plot.speed == 2 and #plot.point == 2 and plot.point[1].fov == 1, "")
    check("a point without monsters has an empty list", type(plot.point[1].monsters) == "table"
      and #plot.point[1].monsters == 0, "")
    local m = plot.point[2].monsters[1]
    check("monster fields", m.monsterId == 7 and m.skillId == 2 and m.x == 0, "")
    check("an empty plot has its list", #CameraPlot.Decode("").point == 0, "")
    local ok, err = pcall(CameraPlot.Decode, "\255\255")
    check("bytes that do not parse name the call", not ok and string.find(err, "CameraPlot.Decode", 1, true) ~= nil, err)
    print("checks done, failures " .. failures)
    Application.Quit(failures == 0 and 0 or 1)
  end
end
)lua";

TEST_F(CameraFlyTest, FliesRoundItsFocusAndDecodesPlots) {
  Script("SceneManager.lua", "return {}");
  Script("Main.lua", kFly);
  // The script quits by itself in frame 400, so 1000 frames is just an upper bound that ends the
  // run if Main_Update never gets that far.
  RunResult r =
      Lanthorn(Common() + std::vector<std::string>{"--no-update", "--fixed-delta", "0.0333", "--frames", "1000"});
  // The script passes 0 to Application.Quit when its failure count is 0 and 1 otherwise.
  EXPECT_EQ(r.code, 0) << r.err;
  // The summary is printed in frame 400 after the last check, so finding it proves that no earlier
  // stop skipped checks.
  EXPECT_NE(r.err.find("checks done, failures 0"), std::string::npos) << r.out << r.err;
  // The search is case-sensitive: the word "failures" in the summary does not match, but a failed
  // check's line does.
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace lt::testing
