// Helper's scene operations as scripts call them: finding, parenting, destroying, placing,
// turning, the UI hooks and the duration text.
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "host/script/helper_scene.h"
#include "tests/host/script/helper_fixture.h"

namespace lt::test {
namespace {

// Builds the small tree drawn below for each test and gives the scripts a few helpers. Three nodes
// share the name x, and their layers 1 to 3 tell which one a search returned.
class HelperSceneTest : public HelperFixture {
 protected:
  // names writes a node as its name plus its layer when that is above 0, so the x on layer 2 shows
  // as x2. near allows 1e-4 and vec prints three decimals, which keeps float rounding out of the
  // comparisons.
  void SetUp() override {
    HelperFixture::SetUp();
    // root
    //   a
    //     x (1)
    //     b
    //       x (2)
    //   x (3)
    //   c
    Run(R"(
      function node(name, parent)
        local g = GameObject.New(name)
        if parent then g.transform:SetParent(parent.transform, false) end
        return g
      end
      root = node('root')
      a = node('a', root); x1 = node('x', a); b = node('b', a); x2 = node('x', b)
      x3 = node('x', root); c = node('c', root)
      x1.layer = 1; x2.layer = 2; x3.layer = 3
      function names(list)
        local out = {}
        for i, t in ipairs(list) do out[i] = t.name .. (t.gameObject.layer > 0 and t.gameObject.layer or '') end
        return table.concat(out, ',')
      end
      function near(a, b) return math.abs(a - b) < 1e-4 end
      function vec(v) return string.format('%.3f,%.3f,%.3f', v.x, v.y, v.z) end
    )");
  }
};

// From root the x below a is found before the x directly under root, so depth comes before
// nearness. The start itself can match. GetChild and GetChildren raise an error for a missing
// start, while GetChildByName and GetTransChildByName answer nil.
TEST_F(HelperSceneTest, FindingIsDepthFirstFromTheStartItself) {
  Check({
      {"Helper.GetChild(root.transform, 'x').gameObject.layer", "1"},
      {"Helper.GetChild(root.transform, 'root') == root.transform", "true"},
      {"Helper.GetChild(b.transform, 'x').gameObject.layer", "2"},
      {"Helper.GetChild(root.transform, 'nobody')", "nil"},
      {"Helper.GetChild(root.transform, 'X')", "nil"},  // names are matched exactly
      {"Helper.GetChild(nil, 'x')", "transform is missing", true},
      {"Helper.GetChildByName(root, 'c') == c.transform", "true"},
      {"Helper.GetChildByName(nil, 'c')", "nil"},
      {"Helper.GetTransChildByName(a.transform, 'x').gameObject.layer", "1"},
      {"Helper.GetTransChildByName(nil, 'x')", "nil"},
      // GetChildren appends after what the list holds, in the same order.
      {"(function() local s = {root.transform} Helper.GetChildren(root.transform, 'x', s) return names(s) end)()",
       "root,x1,x2,x3"},
      {"(function() local s = {} Helper.GetChildren(x1.transform, 'x', s) return names(s) end)()", "x1"},
      {"(function() local s = {} Helper.GetChildren(c.transform, 'x', s) return #s end)()", "0"},
      {"Helper.GetChildren(root.transform, 'x', nil)", "not a table", true},
      {"Helper.GetChildren(nil, 'x', {})", "transform is missing", true},
  });
  // Inactive objects are searched too, and a destroyed start counts as missing.
  Run("b:SetActive(false)");
  // b itself is inactive here and is still found by name.
  EXPECT_EQ(Try("Helper.GetChild(root.transform, 'b') == b.transform"), "true");
  Run("dead = node('dead'); Object.DestroyImmediate(dead)");
  EXPECT_EQ(Try("Helper.GetChildByName(dead, 'x')"), "nil");
}

// A search that called itself once per level would need 20000 nested calls here and could run out
// of stack, so the walk must not depend on recursion.
TEST_F(HelperSceneTest, FindingWalksAChainOfAnyDepth) {
  Run(R"(
    local t = GameObject.New('top')
    top = t
    for i = 1, 20000 do t = node('n', t) end
    t.name = 'bottom'
    local s = {}
    Helper.GetChildren(top.transform, 'n', s)
    chainCount = #s
  )");
  EXPECT_EQ(Try("Helper.GetChild(top.transform, 'bottom').gameObject.name"), "bottom");
  // 20000 nodes were created as n, and the last was then renamed to bottom, which leaves 19999.
  EXPECT_EQ(Try("chainCount"), "19999");
}

TEST_F(HelperSceneTest, WidgetsByRelativePath) {
  Run(R"(
    panel = node('panel', root)
    title = node('title', panel); title:AddComponent('UILabel')
    bar = node('bar', panel); bar:AddComponent('UIProgressBar')
    icon = node('icon', panel); icon:AddComponent('UISprite')
  )");
  // A path that leads nowhere and an object without the wanted widget both give nil, so a caller
  // cannot tell them apart. Only a missing start is an error.
  Check({
      {"Helper.FindChildAndGetUILabel(root.transform, 'panel/title') == title:GetComponent('UILabel')", "true"},
      {"Helper.FindChildAndGetUIProgressBar(root.transform, 'panel/bar') == bar:GetComponent('UIProgressBar')", "true"},
      {"Helper.FindChildAndGetUISprite(panel.transform, 'icon') == icon:GetComponent('UISprite')", "true"},
      {"Helper.FindChildAndGetUILabel(root.transform, 'title')", "nil"},      // a path, not a search
      {"Helper.FindChildAndGetUILabel(root.transform, 'panel/bar')", "nil"},  // no such widget there
      {"Helper.FindChildAndGetUILabel(root.transform, 'panel/none')", "nil"},
      {"Helper.FindChildAndGetUISprite(nil, 'icon')", "trans is missing", true},
  });
}

TEST_F(HelperSceneTest, ParentingResetsThePlacement) {
  // Parent and child begin with different positions, scales, angles and layers, so a value that
  // was kept can be told from one that was reset or taken from the parent.
  Run(R"(
    p = node('p'); p.layer = 5
    p.transform.position = Vector3.New(10, 0, 0)
    p.transform.localScale = Vector3.New(2, 2, 2)
    k = node('k'); k.layer = 1
    k.transform.position = Vector3.New(1, 2, 3)
    k.transform.localEulerAngles = Vector3.New(0, 90, 0)
    k.transform.localScale = Vector3.New(3, 3, 3)
    Helper.AttackBone(p.transform, k.transform)
    bone = { parent = k.transform.parent == p.transform, pos = vec(k.transform.localPosition),
             world = vec(k.transform.position), scale = vec(k.transform.localScale),
             yaw = near(k.transform.localEulerAngles.y, 0), layer = k.layer }
  )");
  // The local placement becomes zero position, no turn and scale 1, which puts the child at the
  // parent's 10,0,0 in the world. The layer stays 1 and does not become the parent's 5. show sorts
  // the keys, so the text is the same on each run.
  EXPECT_EQ(Try("bone"),
            "{layer=1,parent=true,pos=0.000,0.000,0.000,scale=1.000,1.000,1.000,"
            "world=10.000,0.000,0.000,yaw=true}");
  EXPECT_NE(Try("Helper.AttackBone(nil, k.transform)").find("p is missing"), std::string::npos);
  EXPECT_NE(Try("Helper.AttackBone(p.transform, nil)").find("c is missing"), std::string::npos);
}

// Records the order in which objects are destroyed.
std::vector<std::string>* g_destroyed = nullptr;
// Each recorder adds its object's name to the list g_destroyed points to. While that pointer is
// null it records nothing, so objects destroyed outside the test leave no trace.
class DestroyRecorder : public Behaviour {
 public:
  void OnDestroy() override {
    if (g_destroyed) g_destroyed->push_back(gameObject()->name());
  }
};

TEST_F(HelperSceneTest, DestroyingChildrenGoesLastChildFirstAtTheEndOfTheFrame) {
  std::vector<std::string> order;
  // The list is a local of this test. The pointer has to be cleared again before the test ends, or
  // a recorder destroyed later would write into a dead vector.
  g_destroyed = &order;
  Handle<GameObject> parent = GameObject::Create("parent");
  Handle<GameObject> grand;
  for (const char* n : {"c1", "c2", "c3"}) {
    Handle<GameObject> c = GameObject::Create(n);
    c->transform()->SetParent(parent->transform(), false);
    c->AddComponent<DestroyRecorder>();
    // The handle is empty only in the first round, so the grandchild g1 is placed under c1 alone.
    if (!grand) {
      grand = GameObject::Create("g1");
      grand->transform()->SetParent(c->transform(), false);
    }
  }
  Handle<GameObject> other = GameObject::Create("other");
  Handle<GameObject> otherChild = GameObject::Create("o1");
  otherChild->transform()->SetParent(other->transform(), false);
  Lua().SetGlobal("parent", parent.get());
  Lua().SetGlobal("other", other.get());
  Run("Helper.DestroyObjAllChild(parent); stillThere = parent.transform.childCount");
  EXPECT_EQ(Try("stillThere"), "3");  // destruction waits for the end of the frame
  Step();
  // The children were added as c1, c2, c3 and are destroyed in the opposite order. g1 carries no
  // recorder and so does not appear.
  EXPECT_EQ(order, (std::vector<std::string>{"c3", "c2", "c1"}));
  EXPECT_TRUE(parent->alive());
  EXPECT_FALSE(grand->alive());  // children go with their parent
  EXPECT_EQ(parent->transform()->childCount(), 0);

  // A missing object or transform is accepted by both functions and does nothing.
  Run("Helper.DestroyTransAllChild(other.transform); Helper.DestroyObjAllChild(nil); Helper.DestroyTransAllChild(nil)");
  Step();
  EXPECT_FALSE(otherChild->alive());
  EXPECT_TRUE(other->alive());
  g_destroyed = nullptr;
}

TEST_F(HelperSceneTest, PlacingLocalAndWorld) {
  Run(R"(
    p = node('p')
    p.transform.position = Vector3.New(10, 0, 0)
    p.transform.localScale = Vector3.New(2, 2, 2)
    k = node('k', p)
  )");
  // The cases build on each other. The parent is at x=10 with scale 2, so local x=1 is world
  // 10+2*1=12, and world 0 is local (0-10)/2=-5. SetObjectScale sets the local scale 3, which
  // reads as 6 in the world. With the parent turned by 90 degrees, a local yaw of 30 is 120 in the
  // world, and a world yaw of 0 is a local -90, read as 270.
  Check({
      {"(function() Helper.SetObjectPosition(k, Vector3.New(1, 0, 0), true) return vec(Helper.GetObjectPosition(k, "
       "false)) end)()",
       "12.000,0.000,0.000"},
      {"vec(Helper.GetObjectPosition(k, true))", "1.000,0.000,0.000"},
      {"(function() Helper.SetObjectPosition(k, Vector3.New(0, 0, 0), false) return vec(Helper.GetObjectPosition(k, "
       "true)) end)()",
       "-5.000,0.000,0.000"},
      {"(function() Helper.SetObjectScale(k, 3) return vec(k.transform.localScale) end)()", "3.000,3.000,3.000"},
      {"Helper.GetObjectScale(k, true)", "3"},
      {"Helper.GetObjectScale(k, false)", "6"},
      {"(function() p.transform.localEulerAngles = Vector3.New(0, 90, 0)"
       " Helper.SetObjectRotation(k, Quaternion.Euler(0, 30, 0), true)"
       " return near(Helper.GetObjectRotation(k, false).eulerAngles.y, 120) end)()",
       "true"},
      {"(function() Helper.SetObjectRotation(k, Quaternion.Euler(0, 0, 0), false)"
       " return near(Helper.GetObjectRotation(k, true).eulerAngles.y, 270) end)()",
       "true"},
      {"Helper.GetObjectPosition(nil, true)", "obj is missing", true},
      {"Helper.SetObjectScale(nil, 1)", "obj is missing", true},
  });
  // MultiSetRotation sets each object that exists.
  Run(R"(
    m1 = node('m1'); m2 = node('m2', p)
    Helper.MultiSetRotation(Quaternion.Euler(0, 45, 0), m1, nil, m2)
    multi = near(m1.transform.eulerAngles.y, 45) and near(m2.transform.eulerAngles.y, 45)
  )");
  // The nil in the middle does not end the list, since m2 after it is turned as well. m2 hangs
  // under p, which is already turned by 90 degrees, and still ends at 45 in the world, so the
  // rotation given is a world rotation.
  EXPECT_EQ(Try("multi"), "true");
}

TEST_F(HelperSceneTest, PositionOffsetComparesTheSquaredDistanceWithMinDistanceItself) {
  struct OffsetCase {
    double distance, minDistance;
    bool moves;
  } cases[] = {
      {2.5, 4, true},                     // 6.25 > 4
      {1.9, 4, false},                    // 3.61 <= 4
      {2.0, 4, false},                    // 4 is not greater than 4
      {1.9, 0, true},                     // no minimum
      {0.0, -1, true}, {3.0, 10, false},  // 9 <= 10, though 3 is well below 10 squared's root
  };
  // Each round makes new objects: the source at x=5 and the target the given distance to its
  // right. If the target moves, it lands on the source plus the offset, at 5,1,0; otherwise it
  // stays where it was.
  for (const OffsetCase& c : cases) {
    Run("tar = node('tar'); src = node('src'); src.transform.position = Vector3.New(5, 0, 0)"
        "; tar.transform.position = Vector3.New(5 + " +
        std::to_string(c.distance) +
        ", 0, 0)"
        "; Helper.SetObjectPositionOffset(tar, src.transform, Vector3.New(0, 1, 0), " +
        std::to_string(c.minDistance) + ")");
    // to_string writes six decimals, so the first five characters of 6.900000 are 6.900, the form
    // vec prints. This works only while the position has a single digit before the point.
    const std::string expected =
        c.moves ? "5.000,1.000,0.000" : std::to_string(5 + c.distance).substr(0, 5) + ",0.000,0.000";
    EXPECT_EQ(Try("vec(tar.transform.position)"), expected) << c.distance << " against " << c.minDistance;
  }
  // Missing either side: nothing (the last case left the target 3 units away).
  EXPECT_EQ(Try("Helper.SetObjectPositionOffset(nil, src.transform, Vector3.New(0, 1, 0), 0)"), "nil");
  EXPECT_EQ(Try("(function() Helper.SetObjectPositionOffset(tar, nil, Vector3.New(0, 1, 0), 0) return "
                "vec(tar.transform.position) end)()"),
            "8.000,0.000,0.000");
}

// The target lies 10 to the side, 10 up and 10 ahead. Looking straight at it would need a pitch as
// well, but only the yaw of 45 degrees is kept, and the earlier roll of 30 degrees is gone. A
// missing transform on either side is ignored.
TEST_F(HelperSceneTest, FlatLookatKeepsOnlyTheYaw) {
  Run(R"(
    s = node('s'); t = node('t')
    t.transform.position = Vector3.New(10, 10, 10)  -- above and ahead to the right
    s.transform.localEulerAngles = Vector3.New(0, 0, 30)
    Helper.FlatLookat(s.transform, t.transform)
    local e = s.transform.localEulerAngles
    flat = near(e.x, 0) and near(e.z, 0) and near(e.y, 45)
    Helper.FlatLookat(nil, t.transform)
    Helper.FlatLookat(s.transform, nil)
  )");
  EXPECT_EQ(Try("flat"), "true");
}

TEST_F(HelperSceneTest, InvokeEventsCallTheListenersHandlers) {
  // A handler is reached by calling the Invoke functions from script, without real input. The
  // press state is handed on unchanged, and a nil object is treated like one without a listener.
  Run(R"(
    btn = node('btn')
    heard = {}
    local l = UIEventListener.Get(btn)
    l.onClick = function(go) heard[#heard + 1] = 'click ' .. go.name end
    l.onPress = function(go, state) heard[#heard + 1] = 'press ' .. go.name .. ' ' .. tostring(state) end
    Helper.InvokeClickEvent(btn)
    Helper.InvokePressEvent(btn, true)
    Helper.InvokePressEvent(btn, false)
    silent = node('silent')
    Helper.InvokeClickEvent(silent)
    Helper.InvokePressEvent(silent, true)
    Helper.InvokeClickEvent(nil)
    -- a listener without that handler: nothing happens
    quiet = node('quiet')
    UIEventListener.Get(quiet)
    Helper.InvokeClickEvent(quiet)
  )");
  EXPECT_EQ(Try("table.concat(heard, ';')"), "click btn;press btn true;press btn false");
  EXPECT_TRUE(Logged("Helper.InvokeClickEvent: the object has no UIEventListener", LogType::Warning));
  EXPECT_TRUE(Logged("Helper.InvokePressEvent: the object has no UIEventListener", LogType::Warning));
  int warnings = 0;
  for (const LogLine& l : logs_)
    warnings += l.type == LogType::Warning && l.text.find("no UIEventListener") != std::string::npos;
  // The three warnings come from the click and the press on silent and from the click on nil.
  // quiet has a listener but no handler, and that is not worth a warning.
  EXPECT_EQ(warnings, 3);
  // A handler's error reaches the caller.
  Run("UIEventListener.Get(btn).onClick = function() error('handler fails') end");
  EXPECT_NE(Try("Helper.InvokeClickEvent(btn)").find("handler fails"), std::string::npos);
}

TEST_F(HelperSceneTest, TimeTextFormsAndRounding) {
  Run("lbl = node('lbl'):AddComponent('UILabel')");
  // Days appear only when there are any: 90061 seconds are 86400 + 3661, so 1.01:01:01. A fraction
  // is written with seven digits and left out when it is zero. A prefix or suffix that is nil adds
  // nothing.
  Check({
      {"(function() Helper.SetTimeText(lbl, 3661.5) return lbl.text end)()", "01:01:01.5000000"},
      {"(function() Helper.SetTimeText(lbl, 90061) return lbl.text end)()", "1.01:01:01"},
      {"(function() Helper.SetTimeText(lbl, 0, nil, nil) return lbl.text end)()", "00:00:00"},
      {"(function() Helper.SetTimeText(lbl, 65, 'left ', ' s') return lbl.text end)()", "left 00:01:05 s"},
      {"(function() Helper.SetTimeText(lbl, 1.25, '[', nil) return lbl.text end)()", "[00:00:01.2500000"},
  });
  // Rounding comes before the split into fields, so 59.9996 carries over to a full minute and does
  // not show 60 seconds. The sign is dropped when the rounded value is zero, as for -0.0004. Days
  // have no upper field to carry into: 864000000 seconds are 10000 days.
  struct TextCase {
    const char* seconds;
    const char* text;
  } cases[] = {
      {"-3661.5", "-01:01:01.5000000"}, {"-90061.25", "-1.01:01:01.2500000"},
      {"0.0004", "00:00:00"},          // rounded to whole milliseconds
      {"0.0005", "00:00:00.0010000"},  // half a millisecond rounds away from zero
      {"-0.0005", "-00:00:00.0010000"}, {"-0.0004", "00:00:00"},
      {"59.9996", "00:01:00"},          {"86399.999", "23:59:59.9990000"},
      {"86400", "1.00:00:00"},          {"864000000", "10000.00:00:00"},
  };
  // Calls the C++ function directly. The seconds are kept as text so that a failure names the case
  // exactly as it is written in the table.
  for (const TextCase& c : cases) EXPECT_EQ(HelperScene::DurationText(std::stod(c.seconds)), c.text) << c.seconds;
  // 0/0 is not a number in Lua and -1/0 is negative infinity. Infinity is reported as too long,
  // like a finite value that is out of range.
  Check({
      {"Helper.SetTimeText(lbl, 0/0)", "not a number", true},
      {"Helper.SetTimeText(lbl, 1e300)", "too long", true},
      {"Helper.SetTimeText(lbl, -1/0)", "too long", true},
      {"Helper.SetTimeText(nil, 1)", "label is missing", true},
  });
}

// Helper.main needs both the tag and the component, and when either is missing it reads as nil
// rather than raising an error.
TEST_F(HelperSceneTest, MainIsTheMainComponentOfTheObjectTaggedMain) {
  EXPECT_EQ(Try("Helper.main"), "nil");
  Run("m = node('logic'); m.tag = 'Main'");
  EXPECT_EQ(Try("Helper.main"), "nil");  // tagged, but without the main component
}

}  // namespace
}  // namespace lt::test
