// Helper's scene operations driven by a script folder through the real `lanthorn`: the main
// component on the object tagged "Main", depth-first finding, relative widget paths, parenting
// and cloning, children destroyed last first at the end of the frame, placing, the offset rule
// against minDistance as given, the flat look-at, the listener hooks and the duration text.
#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Each check prints "HS <name> <value>"; the test compares the lines.
constexpr const char* kMain = R"(
local function say(name, value) print("HS " .. name .. " " .. tostring(value)) end
local function node(name, parent)
  local g = GameObject.New(name)
  if parent then g.transform:SetParent(parent.transform, false) end
  return g
end
local function vec(v) return string.format("%.2f,%.2f,%.2f", v.x, v.y, v.z) end

-- root { a { x(1), b { x(2) } }, x(3) }
local root = node("root")
local a = node("a", root); local x1 = node("x", a); local b = node("b", a); local x2 = node("x", b)
local x3 = node("x", root)
x1.layer = 1; x2.layer = 2; x3.layer = 3
say("first-x-layer", Helper.GetChild(root.transform, "x").gameObject.layer)
say("self-first", Helper.GetChild(root.transform, "root") == root.transform)
local all = {"before"}
Helper.GetChildren(root.transform, "x", all)
say("children", all[1] .. "," .. all[2].gameObject.layer .. "," .. all[3].gameObject.layer .. "," .. all[4].gameObject.layer)
say("by-name-missing", Helper.GetChildByName(nil, "x"))
say("trans-by-name", Helper.GetTransChildByName(b.transform, "x").gameObject.layer)

local title = node("title", node("panel", root))
local label = title:AddComponent("UILabel")
say("label-by-path", Helper.FindChildAndGetUILabel(root.transform, "panel/title") == label)
say("label-not-a-search", Helper.FindChildAndGetUILabel(root.transform, "title"))

-- Placing the offset: squared distance against minDistance itself.
local src = node("src")
local near, far = node("near"), node("far")
near.transform.position = Vector3.New(1.9, 0, 0)
far.transform.position = Vector3.New(2.5, 0, 0)
Helper.SetObjectPositionOffset(near, src.transform, Vector3.New(0, 1, 0), 4)
Helper.SetObjectPositionOffset(far, src.transform, Vector3.New(0, 1, 0), 4)
say("offset-1.9", vec(near.transform.position))
say("offset-2.5", vec(far.transform.position))

-- Parenting: AttackBone keeps the layer, AddChild takes the parent's; a clone with a type.
local p = node("p"); p.layer = 5; p.transform.position = Vector3.New(10, 0, 0)
local bone = node("bone"); bone.transform.position = Vector3.New(3, 3, 3)
Helper.AttackBone(p.transform, bone.transform)
say("bone", vec(bone.transform.localPosition) .. " L" .. bone.layer)
local kid = node("kid"); kid.transform.localScale = Vector3.New(2, 2, 2)
Helper.AddChild(p, kid)
say("addchild", vec(kid.transform.localScale) .. " L" .. kid.layer)
local proto = node("proto"); proto:AddComponent("UISprite")
local sprite = Helper.AddChild(p, proto, "UISprite")
say("clone", sprite.gameObject ~= proto and sprite.transform.parent == p.transform)
local added = Helper.AddChild2(p, proto, UILabel)
say("clone-added", added.gameObject.name)

Helper.SetObjectScale(p, 2)
say("scale", Helper.GetObjectScale(bone, true) .. "/" .. Helper.GetObjectScale(bone, false))
Helper.SetObjectPosition(bone, Vector3.New(0, 0, 1), true)
say("world-pos", vec(Helper.GetObjectPosition(bone, false)))

local eye, target = node("eye"), node("target")
target.transform.position = Vector3.New(5, 5, 5)
eye.transform.localEulerAngles = Vector3.New(0, 0, 20)
Helper.FlatLookat(eye.transform, target.transform)
local e = eye.transform.localEulerAngles
local function deg(v) return string.format("%.1f", math.abs(v) < 0.05 and 0 or v) end
say("flat", deg(e.x) .. "," .. deg(e.y) .. "," .. deg(e.z))

-- UI hooks.
local btn = node("btn")
local listener = UIEventListener.Get(btn)
listener.onClick = function(go) say("clicked", go.name) end
listener.onPress = function(go, state) say("pressed", go.name .. " " .. tostring(state)) end
Helper.InvokeClickEvent(btn)
Helper.InvokePressEvent(btn, true)
Helper.InvokeClickEvent(node("plain"))

Helper.SetTimeText(label, 3661.5)
say("time1", label.text)
Helper.SetTimeText(label, 90061, "in ", nil)
say("time2", label.text)

-- Children destroyed last first, at the end of the frame.
order = {}
local box = node("box")
for i = 1, 3 do
  local c = node("c" .. i, box)
  local beh = c:AddComponent("LuaMonoBehavior")
  beh:RunLuaFile("Recorder")
  beh:GetTable().label = "c" .. i
end
Helper.DestroyObjAllChild(box)
say("still-there", box.transform.childCount)

local n = 0
function Main_Update()
  n = n + 1
  -- The first call may come in the frame that ran Main: look a few frames later.
  if n == 3 then
    say("destroyed", table.concat(order, ","))
    say("left", box.transform.childCount)
    say("main", Helper.main ~= nil and Helper.main.gameObject == Helper.mainLogicObj)
    Application.Quit()
  end
end
)";

// Run once for each of the three children of "box". R is local to each run and the label is read
// only in OnDestroy, so the script can set it after RunLuaFile returns. `order` has to stay a
// global of Main.lua, since a local there would not be visible in this chunk.
constexpr const char* kRecorder = R"(
local R = {}
function R.OnDestroy() order[#order + 1] = R.label end
return R
)";

// Adds no state of its own; the script folder, the persistent folder and the launch of the
// executable come from RunFixture.
class HelperSceneRunTest : public RunFixture {};

// One run covers every rule. The body of Main.lua prints the lines up to "still-there" while it
// loads; Main_Update prints the last three on its third call, when the end-of-frame destruction
// has happened, and then quits.
TEST_F(HelperSceneRunTest, ScriptsDriveTheSceneOperations) {
  Script("Main.lua", kMain);
  // The file name must match the "Recorder" that Main.lua passes to RunLuaFile.
  Script("Recorder.lua", kRecorder);
  // The hand-over needs a table from SceneManager, or the run ends with status 1; an empty one is
  // enough, as the checks all live in Main.lua.
  Script("SceneManager.lua", "return {}");
  // The 2000 frames are only an upper bound, because the script quits by itself long before.
  // Reaching the bound would also end with status 0, so the exit code alone does not show that the
  // script finished; the last expected lines do.
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "2000"});
  EXPECT_EQ(r.code, 0) << r.err;
  // In the order the script prints them. Scale: the bone keeps a local 1 under a parent scaled to
  // 2, hence 1/2. World position: local (0,0,1) times 2 plus the parent's (10,0,0) gives (10,0,2).
  // Flat look-at: the target at (5,5,5) lies 45 degrees round the y axis, its height is ignored
  // and the earlier roll of 20 is cleared. Times: 3661.5 s is 1 h 1 min 1.5 s, and 90061 s is one
  // day (86400) plus 3661 s, shown as "1." before the hours.
  const char* expected[] = {
      "HS first-x-layer 1",
      "HS self-first true",
      "HS children before,1,2,3",
      "HS by-name-missing nil",
      "HS trans-by-name 2",
      "HS label-by-path true",
      "HS label-not-a-search nil",
      "HS offset-1.9 1.90,0.00,0.00",  // 3.61 is not greater than 4: not moved
      "HS offset-2.5 0.00,1.00,0.00",  // 6.25 is: placed at the source plus the offset
      "HS bone 0.00,0.00,0.00 L0",
      "HS addchild 1.00,1.00,1.00 L5",
      "HS clone true",
      "HS clone-added proto",
      "HS scale 1/2",
      "HS world-pos 10.00,0.00,2.00",
      "HS flat 0.0,45.0,0.0",
      "HS clicked btn",
      "HS pressed btn true",
      "HS time1 01:01:01.5000000",
      "HS time2 in 1.01:01:01",
      "HS still-there 3",
      "HS destroyed c3,c2,c1",
      "HS left 0",
      "HS main true",
  };
  // Gathers every failing line, so that one run shows them all.
  std::string missing;
  // Where the search for the next line starts; it only moves forward, which is what checks the
  // order.
  size_t at = 0;
  for (const char* line : expected) {
    // The newline makes the value match to its end: "HS left 0" would not accept "HS left 01".
    // After a miss `at` stays put, so the lines that follow can still be found.
    const size_t found = r.err.find(std::string(line) + "\n", at);
    if (found == std::string::npos)
      missing += std::string(line) + "\n";
    else
      at = found;
  }
  EXPECT_EQ(missing, "") << "lines missing or out of order; the run said:\n" << r.err;
  // Only the click on "plain" may warn; a second warning would mean that the listener on "btn" was
  // not found.
  EXPECT_EQ(Occurrences(r.err, "Helper.InvokeClickEvent: the object has no UIEventListener"), 1u) << r.err;
}

}  // namespace
}  // namespace lt::testing
