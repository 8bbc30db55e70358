// Helper.AddChild and AddChild2 with a template name: a UI template packed by the real
// `lanthorn-pack`, fetched through the update path from the real dev server and read through
// the bundle catalogue by the real `lanthorn`, built as a child placed by the UI toolkit's rule.
#include <gtest/gtest.h>

#include "tests/app/packed_fixture.h"

namespace lt::updtest {
namespace {

class HelperScenePacked : public PackedContentTest {};

TEST_F(HelperScenePacked, ChildrenFromAPackedUITemplateByName) {
  WriteMain(R"(
local n = 0
function Main_Update()
  n = n + 1
  if n == 2 then
    local p = GameObject.New('p'); p.layer = 5
    print('no label ' .. tostring(Helper.AddChild(p, 'ui/Bag/Item', 'UILabel')))
    local t = Helper.AddChild(p, 'ui/Bag/Item', 'Transform')
    local lp = t.localPosition
    print(string.format('child %s %g,%g,%g L%d', tostring(t.parent == p.transform), lp.x, lp.y, lp.z, t.gameObject.layer))
    print('label ' .. Helper.FindChildAndGetUILabel(t, 'Label').text)
    local added = Helper.AddChild2(p, '2D/ui/Bag/Item', UILabel)
    print('added ' .. added.gameObject.name .. ' ' .. p.transform.childCount)
    print('missing ' .. tostring(Helper.AddChild(p, 'ui/Bag/Nothing', 'UILabel')))
    Application.Quit(0)
  end
end
)");
  WriteAll(src() / "ui" / "Bag" / "Item.tpl", R"({"root": {"name": "Item", "layer": 2,
  "transform": {"position": [5, 6, 7], "scale": [3, 3, 3]},
  "children": [{"name": "Label", "components": [{"type": "UILabel", "fields": {"text": "item"}}]}]}})");
  AddBundles(",\n  {\"name\": \"ui_bag\", \"files\": [{\"path\": \"ui/Bag/Item.tpl\", \"name\": \"Item\"}]}");
  RunResult run;
  // Real frame times: the update's web round trips take wall-clock time.
  ASSERT_TRUE(PackAndRun(run));
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* line : {"no label nil", "child true 0,0,0 L5", "label item", "added Item 3", "missing nil",
                           "Helper.AddChild: template \"ui/Bag/Nothing\" cannot be read"})
    EXPECT_TRUE(run.Has(line)) << line << "\n" << run.out;
}

}  // namespace
}  // namespace lt::updtest
