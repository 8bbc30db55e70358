// The UI behaviour extras as scripts drive them, through the real `lanthorn` on a script folder
// stepped with a fixed delta: page swipes at and past the trigger distance, page steps, the
// bouncing scale's halvings, the collapsible bar, the depth adjusters, the notice panel, the
// character-select animation events and the delayed activation. Each script prints "ok
// <check>" or "FAIL <check>: <detail>" and ends the run with the number of failures.
#include <string>
#include <vector>

#include "tests/app/checks_fixture.h"

namespace lt::testing {
namespace {

// The folder's own Checks helpers.
constexpr const char* kUIChecks = R"lua(function M.child(name, parent)
  local go = GameObject.New(name)
  if parent then go.transform:SetParent(parent.transform) end
  return go
end
)lua";

// Each test builds its own objects inside one script and reports through the shared Checks module,
// which the scripts hold as T. The module is written before every test, so the scripts can rely on
// T.child along with the common helpers such as T.check, T.near and T.waitFor.
class UIExtrasRunTest : public ChecksRunFixture {
 protected:
  // Calls RunFixture's SetUp directly, passing over any that ChecksRunFixture has, and then writes
  // the Checks module with this folder's tolerance and the child helper. The order matters because
  // the module goes into the folders the base prepares. A SetUp step added to ChecksRunFixture
  // would not run for these tests.
  void SetUp() override {
    RunFixture::SetUp();
    WriteChecks("1e-3", kUIChecks);
  }
};

// Swipes of 50 and 51 pixels each way, the page bounds, a release by another finger, the
// callback on every matching release and the panel's spring to the page.
TEST_F(UIExtrasRunTest, PageSwipeTurnsPastTheTriggerDistance) {
  // The cases sit on both sides of the limit: 50 pixels leave the page alone, 51 turn it. A move
  // to the left goes forward and a move to the right goes back, stopping at page 1, and 200 pixels
  // still turn only one page. Each case sets mCurrentPage first, so one failure does not carry
  // into the next. The callback is heard even when the page stays. The spring target for page 3 is
  // -(3 - 1) x 432 = -864. Finger 2 is released without moving, so that no press is left open
  // before the last swipe.
  std::string out = RunChecks(R"lua(
T.run(function()
  local sv = T.child("ScrollView")
  sv:AddComponent("UIPanel")
  local scroll = sv:AddComponent("UIScrollView")
  local grid = T.child("Grid", sv)
  local item = T.child("Item", grid)
  item:AddComponent("UIDragScrollView")
  local page = sv:AddComponent("UIDragPageScrollView")
  T.check("defaults", page.mMinPage == 1 and page.mMaxPage == 6 and page.mCurrentPage == 1 and page.mPageWidth == 432
    and page.mTriggerDistance == 50, page.mMaxPage)
  T.check("found", page.scrollView == scroll and page.uiPanel ~= nil, tostring(page.scrollView))
  local heard = {}
  page.onPageChange = function(p) heard[#heard + 1] = p end
  local function swipe(id, dx)
    UICamera.Press(id, item, 600, 300)
    UICamera.Release(id, 600 + dx, 300)
  end
  -- {dx, page before, page after}
  local cases = {
    {-50, 1, 1}, {-51, 1, 2}, {50, 2, 2}, {51, 2, 1}, {51, 1, 1}, {-200, 1, 2},
  }
  for i, c in ipairs(cases) do
    page.mCurrentPage = c[2]
    local n = #heard
    swipe(0, c[1])
    T.check("swipe " .. i .. " page", page.mCurrentPage == c[3], page.mCurrentPage)
    T.check("swipe " .. i .. " heard", #heard == n + 1 and heard[#heard] == c[3], heard[#heard])
  end
  T.near("recorded press x", page.mStartPos.x, 600)
  T.near("recorded release x", page.mEndPos.x, 400)
  page.mCurrentPage = 6
  swipe(0, -300)
  T.check("no page past the last", page.mCurrentPage == 6, page.mCurrentPage)
  -- A release of another finger than the one pressed last changes nothing and is not heard.
  page.mCurrentPage = 3
  local n = #heard
  UICamera.Press(1, item, 600, 300)
  UICamera.Press(2, item, 600, 300)
  UICamera.Release(1, 100, 300)
  T.check("other finger ignored", page.mCurrentPage == 3 and #heard == n, page.mCurrentPage)
  UICamera.Release(2, 600, 300)
  -- The panel springs to the page (the start x less one page width per page after the first).
  page.mCurrentPage = 2
  swipe(0, -60)
  T.check("page 3", page.mCurrentPage == 3, page.mCurrentPage)
  T.check("springs", T.waitFor(function() return math.abs(sv.transform.localPosition.x - (-864)) < 0.05 end, 300),
    sv.transform.localPosition.x)
end)
)lua");
  // The loop builds its names from the case index, so reordering the table changes what these
  // names stand for. Swipes 1 to 4 are the pairs at 50 and 51 pixels in both directions; the other
  // two names cover the finger rule and the spring.
  ExpectChecks(out,
               {"swipe 1 page", "swipe 2 page", "swipe 3 page", "swipe 4 page", "other finger ignored", "springs"});
}

// The pages and their lengths, PageUp at page 0, steps past the last page, FirstPage and the
// eased move to the drag amount.
TEST_F(UIExtrasRunTest, SmoothPageStepsAndEasesToThePage) {
  // The view runs from -150 to 150 and the pages fill -150 to 50, 50 to 318 and 318 to 618, so 768
  // of content less 300 of view leaves 468 to scroll. A page's target is the length before it over
  // 468: page 1 gives 200 / 468, the last gives (200 + 268) / 468 = 1. Current_page counts from 0
  // and is stored without limits, while the target is limited: PageUp gives -1 but moves to 0, two
  // PageDowns then reach 1, and four more reach 5 but move to the last page. The one-frame wait
  // lets the component collect its pages.
  std::string out = RunChecks(R"lua(
T.run(function()
  local sv = T.child("ScrollView")
  local panel = sv:AddComponent("UIPanel")
  -- The panel's clip region: 300 x 200 about its origin (the default).
  local scroll = sv:AddComponent("UIScrollView")
  local content = T.child("Content", sv)
  -- Three pages side by side from the view's left edge: 200, 268 and 300 wide, so that the
  -- content is 468 longer than the view.
  for i, size in ipairs({{200, -50}, {268, 184}, {300, 468}}) do
    local p = T.child("Page" .. i, content)
    local w = p:AddComponent("UISprite")
    w.width = size[1]
    w.height = 100
    p.transform.localPosition = Vector3.New(size[2], 0, 0)
  end
  local sp = content:AddComponent("SmoothPage")
  T.wait(1)
  T.check("pages", #sp.pages == 3 and sp.pages[1].length == 200 and sp.pages[2].length == 268 and sp.pages[3].length == 300,
    #sp.pages)
  T.check("page trans", sp.pages[2].trans == content.transform:GetChild(1), tostring(sp.pages[2].trans))
  T.check("started", sp.current_page == 0 and sp.content_length == 468 and sp.to_amount == 0, sp.current_page)
  sp:PageUp()
  T.check("page up at 0 stores -1", sp.current_page == -1 and sp.moving, sp.current_page)
  T.near("and moves to page 0", sp.to_amount, 0)
  sp:PageDown(); sp:PageDown()
  T.check("page 1", sp.current_page == 1, sp.current_page)
  T.near("page 1 target", sp.to_amount, 200 / 468, 1e-5)
  T.check("move ends", T.waitFor(function() return not sp.moving end, 100), sp.moving)
  T.near("view at page 1", math.abs(panel.clipOffset.x), 200, 0.05)
  for _ = 1, 4 do sp:PageDown() end
  T.check("stored past the last", sp.current_page == 5, sp.current_page)
  T.near("target is the last page", sp.to_amount, 468 / 468, 1e-5)
  T.check("move to last ends", T.waitFor(function() return not sp.moving end, 100), sp.moving)
  T.near("view at the last page", math.abs(panel.clipOffset.x), 468, 0.05)
  sp:FirstPage()
  T.check("first page", sp.current_page == 0 and sp.to_amount == 0, sp.current_page)
  T.check("back at the start", T.waitFor(function() return not sp.moving end, 100), sp.moving)
  T.near("view at the start", panel.clipOffset.x, 0, 0.05)
  -- An object without children: every move targets 0.
  local empty = T.child("Empty", sv):AddComponent("SmoothPage")
  T.wait(1)
  empty:PageDown()
  T.check("no pages", #empty.pages == 0 and empty.to_amount == 0 and empty.current_page == 1, empty.to_amount)
end)
)lua");
  // The names pair a stored page number with the place the view really goes to, since the two part
  // company outside the range. "move ends" matters for the position checks, which read clipOffset
  // only after moving has turned false.
  ExpectChecks(out, {"pages", "page up at 0 stores -1", "and moves to page 0", "move ends", "view at the last page"});
}

// back_times 2 stops after two halvings; a large back_times stops once the swing is below 0.01.
TEST_F(UIExtrasRunTest, SpringBackHalvesItsSwing) {
  // The swing starts at 2 - 1 = 1 and is halved after each run of the tween. With back_times 2 it
  // becomes 0.5 and then 0.25, so the tween ends with from 2 and to 1.75, and the object rests at
  // 2. With 100 the size limit stops it first: six halvings give 1/64, about 0.0156, still above
  // 0.01, and the seventh gives 1/128, about 0.0078. Seven of the hundred are used, which leaves
  // the expected 93. The last check waits 20 frames and compares tweenFactor, to catch a tween
  // that starts again after finishing.
  std::string out = RunChecks(R"lua(
T.run(function()
  local function bounce(backTimes)
    local go = T.child("Bounce")
    local tween = go:AddComponent("TweenScale")
    tween.from = Vector3.New(1, 1, 1)
    tween.to = Vector3.New(2, 2, 2)
    tween.duration = 0.1
    local runs = 0
    tween:AddOnFinished(function() runs = runs + 1 end)
    local sb = go:AddComponent("UISpringBack")
    sb.back_times = backTimes
    T.check("spring " .. backTimes .. " tween found", sb.tween_scale_script == tween, tostring(sb.tween_scale_script))
    local done = T.waitFor(function() return sb.finished end, 600)
    return go, tween, sb, runs, done
  end
  local go, tween, sb, _, done = bounce(2)
  T.check("two halvings finish", done and sb.back_times == 0 and sb.switch_, sb.back_times)
  T.near("last start", tween.from.x, 2)
  T.near("second halving", tween.to.x, 1.75)
  T.near("scale at rest", go.transform.localScale.x, 2)
  local _, _, sb2, _, done2 = bounce(100)
  T.check("small swing finishes", done2 and sb2.back_times == 93, sb2.back_times)
  local before = tween.tweenFactor
  T.wait(20)
  T.check("stays finished", not tween.enabled and tween.tweenFactor == before, tween.enabled)
end)
)lua");
  // Both ways of stopping are named, by the count and by the size of the swing, together with the
  // check that nothing moves afterwards. The other names in the script contain the back_times
  // value, so they change with the arguments of bounce.
  ExpectChecks(out, {"two halvings finish", "second halving", "small swing finishes", "stays finished"});
}

// The bar slides in (hidden, at the origin, transparent) and back out to its laid-out places;
// the buttons' visibility, StrecthAll, HideIconWhenIn, the starting state and empty bars.
TEST_F(UIExtrasRunTest, StrecthFuntionsSlidesInAndOut) {
  // The helper sets every field before its one-frame wait, because the bar reads strecth_in and
  // records the buttons' places when it starts. With strecth_in 1 it counts as out and begins to
  // slide in; with 0 it counts as in and begins to slide out. The recorded places are what the way
  // back relies on, as sliding in leaves the buttons at the origin: -200 and -400 must return
  // exactly, with y still 5. StrecthAllIn on a bar that is already in must change nothing. Bars
  // without buttons have nothing to wait for and must settle within three frames.
  std::string out = RunChecks(R"lua(
T.run(function()
  local function bar(strecthIn, positions)
    local root = T.child("Bar")
    local funcs = T.child("Funcs", root)
    local kids = {}
    for i, x in ipairs(positions) do
      local k = T.child("F" .. i, funcs)
      k.transform.localPosition = Vector3.New(x, 5, 0)
      kids[i] = k:AddComponent("UISprite")
    end
    local inBtn, outBtn = T.child("In", root), T.child("Out", root)
    local s = root:AddComponent("StrecthFuntions")
    T.check("defaults", math.abs(s.strecth_speed - 0.01) < 1e-6 and s.strecth_cache == 10
      and s.strecth_status == EStrecthStatus.StrecthStatus_Outed, s.strecth_status)
    s.strecth_speed = 3
    s.strecth_in = strecthIn
    s.funtions_trans = funcs.transform
    s.in_btn_object = inBtn
    s.out_btn_object = outBtn
    T.wait(1)
    return s, kids, inBtn, outBtn
  end
  local s, kids, inBtn, outBtn = bar(1, {-200, -400})
  T.check("in from outed", s.strecth_status == EStrecthStatus.StrecthStatus_Ining and not inBtn.activeSelf and outBtn.activeSelf,
    s.strecth_status)
  T.check("recorded", #s.function_info_list == 2 and s.function_info_list[2].fun_position_x == -400
    and s.function_info_list[2].fun_position_y == 5, #s.function_info_list)
  s:HideIconWhenIn()
  T.check("icons hidden while ining", kids[1].alpha == 0 and kids[2].alpha == 0, kids[1].alpha)
  T.check("ined", T.waitFor(function() return s.strecth_status == EStrecthStatus.StrecthStatus_Ined end, 100), s.strecth_status)
  local p = kids[2].transform.localPosition
  T.check("hidden at the origin", not kids[1].gameObject.activeSelf and p.x == 0 and p.y == 0 and kids[2].alpha == 0, p.x)
  s:StrecthAllIn(nil)
  T.check("in only from outed", s.strecth_status == EStrecthStatus.StrecthStatus_Ined, s.strecth_status)
  UICamera.Click(outBtn)
  T.check("out by its button", s.strecth_status == EStrecthStatus.StrecthStatus_Outing and inBtn.activeSelf
    and not outBtn.activeSelf and kids[1].gameObject.activeSelf and kids[1].alpha == 1, s.strecth_status)
  T.check("outed", T.waitFor(function() return s.strecth_status == EStrecthStatus.StrecthStatus_Outed end, 100), s.strecth_status)
  T.check("back in place", kids[1].transform.localPosition.x == -200 and kids[2].transform.localPosition.x == -400
    and kids[2].transform.localPosition.y == 5, kids[2].transform.localPosition.x)
  s:StrecthAll(nil)
  T.check("toggle in", s.strecth_status == EStrecthStatus.StrecthStatus_Ining, s.strecth_status)
  -- Starting with strecth_in 0: the bar is taken as in and slides out.
  local s2 = bar(0, {150})
  T.check("out from ined", s2.strecth_status == EStrecthStatus.StrecthStatus_Outing, s2.strecth_status)
  -- A bar without buttons (and one without a parent for them) ends each move at once.
  local s3 = bar(1, {})
  T.check("empty bar ined", T.waitFor(function() return s3.strecth_status == EStrecthStatus.StrecthStatus_Ined end, 3),
    s3.strecth_status)
  s3:StrecthAll()
  T.check("empty bar outed", T.waitFor(function() return s3.strecth_status == EStrecthStatus.StrecthStatus_Outed end, 3),
    s3.strecth_status)
  local lone = T.child("Lone"):AddComponent("StrecthFuntions")
  T.wait(2)
  T.check("no parent for buttons", lone.strecth_status == EStrecthStatus.StrecthStatus_Outed, lone.strecth_status)
end)
)lua");
  // The list follows one full trip, in and back out, and then the odd starts: a bar that begins as
  // in, one without buttons and one without a parent for them. The last two would stay in a moving
  // state if the end of a move depended on a button arriving.
  ExpectChecks(out, {"in from outed", "ined", "hidden at the origin", "out by its button", "back in place",
                     "out from ined", "empty bar ined", "no parent for buttons"});
}

// Panels lifted by the ancestor panel's depth (recursively or not) or above every panel, the
// error without an own panel, and widgets lifted by the ancestor widget's depth.
TEST_F(UIExtrasRunTest, DepthAdjustersLiftPanelsAndWidgets) {
  // The new depth is own depth + increase_depth + the depth above. Under an outer panel at 5 with
  // an increase of 2, Mid goes from 1 to 5 + 1 + 2 = 8 and Inner from 3 to 10, or stays at 3 when
  // not recursive. Earlier groups are switched off before the next is built. The check for is_top
  // allows larger values because its base is read later than next. Widgets work alike: below a
  // sprite at 4, depths 1 and 2 become 5 and 6, and below a sprite at 0 nothing changes. Fields
  // are set before each wait, as the adjusters act when they start.
  std::string out = RunChecks(R"lua(
T.run(function()
  local function nest(recursive, top)
    local outer = T.child("Outer")
    outer:AddComponent("UIPanel").depth = 5
    local mid = T.child("Mid", outer)
    local midPanel = mid:AddComponent("UIPanel")
    midPanel.depth = 1
    local inner = T.child("Inner", mid)
    local innerPanel = inner:AddComponent("UIPanel")
    innerPanel.depth = 3
    local sp = mid:AddComponent("UISmartPanel")
    T.check("smart panel defaults", sp.is_recursive and not sp.is_top and sp.increase_depth == 0, sp.is_recursive)
    sp.increase_depth = 2
    sp.is_recursive = recursive
    sp.is_top = top
    return outer, midPanel, innerPanel
  end
  local o1, mid1, inner1 = nest(true, false)
  T.wait(1)
  T.check("recursive", mid1.depth == 8 and inner1.depth == 10, mid1.depth .. " " .. inner1.depth)
  o1:SetActive(false)
  local o2, mid2, inner2 = nest(false, false)
  T.wait(1)
  T.check("not recursive", mid2.depth == 8 and inner2.depth == 3, mid2.depth .. " " .. inner2.depth)
  o2:SetActive(false)
  local next = UIPanel.nextUnusedDepth()
  local _, mid3 = nest(false, true)
  T.wait(1)
  -- The base is the next free depth when it starts (its own panels count by then).
  T.check("top", mid3.depth >= next + 1 + 2, mid3.depth)
  local bare = T.child("Bare")
  bare:AddComponent("UISmartPanel").increase_depth = 4
  T.wait(1)
  local zero = T.child("Zero")
  zero:AddComponent("UIPanel").depth = 7
  zero:AddComponent("UISmartPanel")
  T.wait(1)
  T.check("nothing to add", zero:GetComponent("UIPanel").depth == 7, zero:GetComponent("UIPanel").depth)
  local holder = T.child("Holder")
  holder:AddComponent("UISprite").depth = 4
  local group = T.child("Group", holder)
  local a = group:AddComponent("UISprite")
  a.depth = 1
  local b = T.child("B", group):AddComponent("UILabel")
  b.depth = 2
  group:AddComponent("UISmartWidget")
  local flat = T.child("Flat")
  flat:AddComponent("UISprite").depth = 0
  local c = T.child("C", flat):AddComponent("UISprite")
  c.depth = 3
  c.gameObject:AddComponent("UISmartWidget")
  T.wait(1)
  T.check("widgets lifted", a.depth == 5 and b.depth == 6, a.depth .. " " .. b.depth)
  T.check("depth 0 above adds nothing", c.depth == 3, c.depth)
end)
)lua");
  // Two of these names are cases that must leave a depth alone, which matters as much as the
  // lifting: a panel with no panel above it and no increase stays at 7, and a widget below a
  // sprite at depth 0 stays at 3.
  ExpectChecks(out,
               {"recursive", "not recursive", "top", "nothing to add", "widgets lifted", "depth 0 above adds nothing"});
  // Produced by the Bare object, which has a UISmartPanel but no UIPanel. The text is compared
  // letter by letter, so its spelling here has to stay the same as in the message that the
  // component logs.
  EXPECT_NE(out.find("UISmartPanel should belong to the gamoObject contains UIPanel"), std::string::npos) << out;
}

// The notice's parts, its text with backslash-n line breaks, the collider rule at 330 and the
// close and guide buttons.
TEST_F(UIExtrasRunTest, NoticeSetsItsTextAndDragCollider) {
  // The collider's height decides whether the text can be dragged: 329.5 switches it off, 330 and
  // above on. When on, it is widened to 612 with its centre at 612 / 2 = 306, while height and
  // vertical centre are kept. Size and centre are reset on every pass because the pass before may
  // have rewritten them. In the script "\\n" is a backslash and an n, which must become a real
  // line break, while other backslashes stay. GuideIcon hangs below Notice and not BG, so it is
  // still there to be clicked after BG has been closed.
  std::string out = RunChecks(R"lua(
T.run(function()
  local notice = T.child("Notice")
  local bg = T.child("BG", notice)
  local lp = T.child("LabelPanel", bg)
  local labelGo = T.child("Label", lp)
  local label = labelGo:AddComponent("UILabel")
  local col = labelGo:AddComponent("BoxCollider")
  local close = T.child("Close", bg)
  local guide = T.child("GuideIcon", notice)
  local n = notice:AddComponent("UINotice")
  T.check("parts", n.mNoticeLabel == label and n.mDragLabelColider == col and n.mNoticeMain == bg and n.mCloseBtn == close
    and n.mGuideBtn == guide and n.mLabelPanel == lp, tostring(n.mNoticeLabel))
  -- {collider height, enabled after}
  for _, c in ipairs({{329.5, false}, {330, true}, {800, true}}) do
    col.size = Vector3.New(100, c[1], 0)
    col.center = Vector3.New(0, 7, 0)
    n:SetNoticeLabel("one\\ntwo\\n")
    T.check("collider at " .. c[1], col.enabled == c[2], col.enabled)
    if c[2] then
      T.check("drag area at " .. c[1], col.center.x == 306 and col.center.y == 7 and col.size.x == 612 and col.size.y == c[1],
        col.center.x .. " " .. col.size.x)
    end
  end
  T.check("line breaks", label.text == "one\ntwo\n", label.text)
  n:SetNoticeLabel("a\\b\\")
  T.check("other backslashes kept", label.text == "a\\b\\", label.text)
  UICamera.Click(close)
  T.check("closed", not bg.activeSelf, bg.activeSelf)
  UICamera.Click(guide)
  T.check("guide shows", bg.activeSelf, bg.activeSelf)
  UICamera.Click(guide)
  T.check("guide hides", not bg.activeSelf, bg.activeSelf)
end)
)lua");
  // The two heights on either side of the limit are named separately, since a comparison that left
  // out 330 itself would only show in the second. Numbers are part of these names, so a changed
  // limit has to be changed here too.
  ExpectChecks(out, {"parts", "collider at 329.5", "collider at 330", "drag area at 330", "line breaks", "closed",
                     "guide shows"});
}

// A click on the notice's text opens its link through the platform's URL opener: the simulated
// activity's rule for OpenUrl calls back the script function named by the URL it was given.
TEST_F(UIExtrasRunTest, NoticeLabelClickOpensItsLink) {
  // The reply stands in for a browser: whatever address is opened comes back as the name of a Lua
  // function to run. That lets the script notice the opening without leaving the process.
  Script("android.json",
         R"json({"rules": [{"on": "OpenUrl", "send": [{"method": "RunLuaFunction", "text": "{arg}"}]}]})json");
  // The script is written out in full because it has to define a global whose name is the link
  // itself, which the simulated reply then calls. A text without a link is clicked first, and
  // three frames pass before the count is read, so that a late reply would still be noticed. Only
  // then does the linked text follow, and opened must become exactly 1. The address in the _G key
  // and the one in the url tag must be the same, or the call finds no function.
  Script("Main.lua", R"lua(local T = require 'Checks'
local opened = 0
_G["https://example/notice"] = function() opened = opened + 1 end
T.run(function()
  local notice = T.child("Notice")
  local bg = T.child("BG", notice)
  local labelGo = T.child("Label", T.child("LabelPanel", bg))
  local label = labelGo:AddComponent("UILabel")
  labelGo:AddComponent("BoxCollider")
  local n = notice:AddComponent("UINotice")
  n:SetNoticeLabel("no link here")
  UICamera.Click(labelGo)
  T.wait(3)
  T.check("nothing opened without a link", opened == 0, opened)
  n:SetNoticeLabel("read [url=https://example/notice]the rules[/url]\\n")
  UICamera.Click(labelGo)
  T.check("opened", T.waitFor(function() return opened == 1 end, 10), opened)
end)
)lua");
  // Started directly and not through RunChecks, since this run needs the extra setting that points
  // the simulated activity at the rules file. The path must name the file written at the top of
  // the test. The 200 frames are only an upper limit: the script itself waits for 3 frames and
  // then for at most 10.
  RunResult r = Lanthorn(
      Common() + std::vector<std::string>{"--no-update", "--fixed-delta", "0.0333", "--frames", "200", "--set",
                                          "android_activity_file=" + (dir_ / "scripts" / "android.json").string()});
  // The script ends its run with the number of failed checks, so zero means that none of them
  // failed.
  EXPECT_EQ(r.code, 0) << r.err;
  // The line break is part of the search, so only the complete check name matches. The check lines
  // of this script are looked for in the error stream.
  EXPECT_NE(r.err.find("ok opened\n"), std::string::npos) << r.err;
  // Looked for as well because the other check alone would also pass if the click on the plain
  // text had not been tried at all.
  EXPECT_NE(r.err.find("ok nothing opened without a link\n"), std::string::npos) << r.err;
}

// The sound event's source (the last one without a clip, else a new one) and settings; the end
// event's script function; Delay's hidden subtree coming back after its time.
TEST_F(UIExtrasRunTest, HeroSelectEventsAndDelay) {
  // UIActor is a global table because the end event looks its function up by name: "Attack" leads
  // to OnAnimationAttackEnd, called without arguments, which select("#", ...) confirms as 0. The
  // sound name does not exist, so the new source keeps no clip and counts as free, and the second
  // call must return the same one. An intParameter of 1 loops the sound and 0 does not. For Delay,
  // activeSelf is read on the child too, since hiding only the parent would leave the child's own
  // flag set. The wait has to go on although the object that holds Delay is itself switched off.
  std::string out = RunChecks(R"lua(
UIActor = {}
local ended = {}
function UIActor.OnAnimationAttackEnd(...) ended[#ended + 1] = select("#", ...) end
T.run(function()
  local model = T.child("Model")
  local hs = model:AddComponent("HeroSelect")
  hs:OnAnimationEnd({stringParameter = "Attack"})
  T.check("end event", #ended == 1 and ended[1] == 0, #ended)
  local src = hs:OnAnimationSound({stringParameter = "no_such_sound", intParameter = 1})
  T.check("source added", src ~= nil and model:GetComponent("AudioSource") == src, tostring(src))
  T.check("sound settings", src.loop and src.volume == 1 and src.spread == 360 and not src.playOnAwake
    and src.rolloffMode == 1, tostring(src.loop))
  local again = hs:OnAnimationSound({stringParameter = "no_such_sound", intParameter = 0})
  T.check("free source reused", again == src and not again.loop, tostring(again))

  local d = T.child("Delayed")
  local kid = T.child("Kid", d)
  local delay = d:AddComponent("Delay")
  T.check("delay default", delay.delayTime == 1, delay.delayTime)
  delay.delayTime = 0.5
  T.wait(2)
  T.check("hidden", not d.activeSelf and not kid.activeSelf, d.activeSelf)
  T.check("shown again", T.waitFor(function() return d.activeSelf and kid.activeSelf end, 60), d.activeSelf)
end)
)lua");
  // "hidden" and "shown again" belong together: an object that was never switched off would pass
  // the second check at once, so only the first shows that the delay took place. In the same way,
  // "free source reused" has meaning only after "source added".
  ExpectChecks(out, {"end event", "source added", "sound settings", "free source reused", "hidden", "shown again"});
}

}  // namespace
}  // namespace lt::testing
