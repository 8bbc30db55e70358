// Helper.AddChild and Helper.AddChild2 as scripts call them: a live object parented, and
// instances of a template given by name (read through the resource manager), as a Template
// asset, or as a live object, answered as the component the script names.
#include <filesystem>

#include "engine/assets/template.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/io/paths.h"
#include "host/resources/hot_res_manager.h"
#include "host/resources/register_resources.h"
#include "host/script/helper_scene.h"
#include "tests/host/script/helper_fixture.h"

namespace lt::test {
namespace {

namespace fs = std::filesystem;

// An item with a label below its root, placed away from the origin, on layer 2.
constexpr const char* kItem = R"({"root": {"name": "Item", "layer": 2,
  "transform": {"position": [5, 6, 7], "scale": [3, 3, 3]},
  "children": [{"name": "Label", "components": [{"type": "UILabel", "fields": {"text": "item"}}]}]}})";

class HelperSceneChildrenTest : public HelperFixture {
 protected:
  void SetUp() override {
    HelperFixture::SetUp();
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persistent").string(), dir_.string());
    fs::create_directories(dir_ / "packaged");
    HotResManager::Reset();
    Bundle("ui_bag", "Item", kItem);
    Bundle("res", "assets/temp/res/prefab/item.tpl", kItem);
    HotResManager::Cache();
    // The fixture's state exists already (the resource host is not part of it): the
    // operations are added to it.
    RegisterHelperSceneChildren(Lua());
    Run(R"(
      parent = GameObject.New('parent'); parent.layer = 5
      function vec(v) return string.format('%g,%g,%g', v.x, v.y, v.z) end
      function placed(go)
        local t = go.transform
        return (t.parent == parent.transform) and vec(t.localPosition) .. ' ' .. vec(t.localScale) .. ' L' .. go.layer
      end
    )");
  }
  void TearDown() override {
    HotResManager::Reset();
    HelperFixture::TearDown();
  }
  void Bundle(const std::string& bundle, const std::string& asset, const std::string& json) {
    BundleWriter w;
    w.AddBytes(asset, AssetKind::Template, json);
    w.Write((dir_ / "packaged" / bundle).string());
    HotResManager::items[bundle].name = bundle;
    HotResManager::items[bundle].path = ePath_Packaged;
  }
};

TEST_F(HelperSceneChildrenTest, ALiveObjectIsParentedWithItsPlacementReset) {
  Run(R"(
    g = GameObject.New('g'); g.layer = 1
    g.transform.localPosition = Vector3.New(4, 4, 4)
    g.transform.localScale = Vector3.New(2, 2, 2)
    none = Helper.AddChild(parent, g)
    h = GameObject.New('h'); h.transform.localPosition = Vector3.New(4, 4, 4)
    Helper.AddChild(nil, h)
    Helper.AddChild(parent, nil)
  )");
  EXPECT_EQ(Try("placed(g)"), "0,0,0 1,1,1 L5");
  EXPECT_EQ(Try("none"), "nil");
  EXPECT_EQ(Try("h.transform.parent == nil and vec(h.transform.localPosition)"), "4,4,4");
}

TEST_F(HelperSceneChildrenTest, TemplatesByNameByAssetAndByLiveObject) {
  Lua().SetGlobal("itemTemplate", Template::Decode(kItem, "Item").get());
  Check({
      // By name: a UI template, else a template of the res bundle; T by name or class.
      {"placed(Helper.AddChild(parent, 'ui/Bag/Item', 'Transform').gameObject)", "0,0,0 1,1,1 L5"},
      {"Helper.AddChild(parent, 'ui/Bag/Item', 'UILabel')", "nil"},  // the root has no label
      {"Helper.AddChild(parent, 'prefab/item', UITexture)", "nil"},
      {"placed(Helper.AddChild(parent, 'prefab/item'))", "0,0,0 1,1,1 L5"},  // without T: the instance
      {"placed(Helper.AddChild(parent, itemTemplate, 'Transform').gameObject)", "0,0,0 1,1,1 L5"},
      {"Helper.AddChild(parent, itemTemplate).transform:Find('Label'):GetComponent('UILabel').text", "item"},
      // AddChild2 adds T when the instance has none.
      {"(function() local l = Helper.AddChild2(parent, 'ui/Bag/Item', UILabel) return l.gameObject.name end)()",
       "Item"},
      {"(function() local l = Helper.AddChild2(parent, itemTemplate, 'UILabel') return placed(l.gameObject) end)()",
       "0,0,0 1,1,1 L5"},
      // A live object given with T is cloned, the original left where it was.
      {"(function() local o = GameObject.New('orig'); o:AddComponent('UISprite')"
       " local s = Helper.AddChild(parent, o, 'UISprite')"
       " return placed(s.gameObject) .. ' ' .. tostring(o.transform.parent == nil) .. ' ' .. tostring(s.gameObject ~= "
       "o) end)()",
       "0,0,0 1,1,1 L5 true true"},
      {"(function() local o = GameObject.New('orig2') local c = Helper.AddChild2(parent, o)"
       " return c ~= o and placed(c) end)()",
       "0,0,0 1,1,1 L5"},
      // No parent: a root of the scene, keeping the template's layer.
      {"(function() local go = Helper.AddChild(nil, itemTemplate) return tostring(go.transform.parent) .. ' L' .. "
       "go.layer end)()",
       "nil L2"},
  });
  EXPECT_EQ(Eval<int>("parent.transform.childCount"), 10);
}

TEST_F(HelperSceneChildrenTest, BadTemplatesAndTypes) {
  Check({
      {"Helper.AddChild(parent, 'ui/Bag/Missing', 'UILabel')", "nil"},
      {"Helper.AddChild2(parent, 'ui/Nowhere/Missing')", "nil"},
      {"Helper.AddChild(parent, 'ui/Bag/Item', 'NoSuchType')", "\"NoSuchType\" is not a component type", true},
      {"Helper.AddChild(parent, 'ui/Bag/Item', 'Template')", "\"Template\" is not a component type", true},
      {"Helper.AddChild(parent, 'ui/Bag/Item', Vector3)", "is not a component type", true},
      {"Helper.AddChild(parent, 'ui/Bag/Item', 7)", "component type name or class", true},
      {"Helper.AddChild(parent, 42, 'UILabel')", "template name, a Template or a GameObject", true},
      {"Helper.AddChild2(parent, nil, 'UILabel')", "template is missing", true},
  });
  EXPECT_TRUE(Logged("Helper.AddChild: template \"ui/Bag/Missing\" cannot be read", LogType::Error));
  EXPECT_TRUE(Logged("Helper.AddChild2: template \"ui/Nowhere/Missing\" cannot be read", LogType::Error));
  EXPECT_EQ(Eval<int>("parent.transform.childCount"), 0);  // nothing half-built is left
}

}  // namespace
}  // namespace lt::test
