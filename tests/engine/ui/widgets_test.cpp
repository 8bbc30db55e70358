// Widgets, panels, root, atlas and label text: values through code and through the type
// registry's fields, alpha chains and the draw order.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/screen.h"
#include "tests/engine/ui/ui_fixture.h"

namespace lt::test {
namespace {

// Checks widget state through two doors, typed setters and the registry's named fields, and
// expects the same clamped result from both. SetField and GetField look a field up by name in the
// component's type info and call its accessors, as a template loader would. Other tests build
// small object trees and check what depends on the hierarchy: combined alpha, the owning panel and
// the draw order. The rest cover root scaling, pivots, atlas text and label markup, where odd
// input matters as much as good input.
void SetField(Component* c, const std::string& field, FieldValue v) {
  const FieldInfo* f = c->type_info()->FindField(field);
  ASSERT_NE(f, nullptr) << field;
  f->set(*c, v);
}
FieldValue GetField(const Component* c, const std::string& field) {
  const FieldInfo* f = c->type_info()->FindField(field);
  // EXPECT is used because gtest's ASSERT macros need a void function; a missing field is reported
  // and an empty value returned.
  EXPECT_NE(f, nullptr) << field;
  return f ? f->get(*c) : FieldValue{};
}

TEST_F(UITest, EveryToolkitTypeIsAddedByName) {
  Handle<GameObject> go = Make("ui");
  for (const char* name :
       {"UIWidget",   "UILabel",         "UISprite",      "UITexture",       "UIPanel",       "UIRoot",
        "UIAtlas",    "UIFont",          "UIProgressBar", "UISlider",        "UIButton",      "UIToggle",
        "UIInput",    "UIEventListener", "UIPlaySound",   "TweenAlpha",      "TweenPosition", "TweenScale",
        "TweenColor", "SpringPanel",     "UIScrollView",  "UIDragScrollView"}) {
    SCOPED_TRACE(name);
    Component* c = go->AddComponent(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type_info()->name, name);
  }
  // Drops whatever the loop above logged, so the count below covers the abstract type alone.
  errors.clear();
  EXPECT_EQ(go->AddComponent("UITweener"), nullptr) << "the tween base is abstract";
  EXPECT_EQ(errors.size(), 1u);
  // Base-type lookups see the derived widgets.
  EXPECT_EQ(go->GetComponent("UIWidget"), go->GetComponent<UIWidget>());
  EXPECT_EQ(go->GetComponent("UIProgressBar"), go->GetComponent<UIProgressBar>());
}

// Fields set the way a template does go through the same clamps as code.
TEST_F(UITest, FieldsFromTemplatesUseTheSetters) {
  Handle<GameObject> go = Make("ui");
  auto* sprite = go->AddComponent<UISprite>();
  auto* bar = go->AddComponent<UIProgressBar>();
  auto* root = go->AddComponent<UIRoot>();
  auto* panel = go->AddComponent<UIPanel>();
  struct Case {
    Component* comp;
    const char* field;
    FieldValue in;
    FieldValue out;
  };
  // Each row writes `in` and expects to read back `out`. Out-of-range numbers are clamped, so
  // alpha 1.5 reads as 1 and width -5 as 0, while depth may be negative. An integer written to the
  // bar's value comes back as a double.
  const Case cases[] = {
      {sprite, "depth", int64_t{7}, int64_t{7}},
      {sprite, "alpha", 1.5, 1.0},
      {sprite, "alpha", -2.0, 0.0},
      {sprite, "width", int64_t{-5}, int64_t{0}},
      {sprite, "height", int64_t{64}, int64_t{64}},
      {sprite, "pivot", int64_t{static_cast<int>(UIPivot::TopLeft)}, int64_t{static_cast<int>(UIPivot::TopLeft)}},
      {sprite, "spriteName", std::string("btn_ok"), std::string("btn_ok")},
      {sprite, "fillAmount", 3.0, 1.0},
      {sprite, "fillAmount", -1.0, 0.0},
      {sprite, "color", Color(1, 0, 0, 0.25f), Color(1, 0, 0, 0.25f)},
      {bar, "value", 2.0, 1.0},
      {bar, "value", int64_t{0}, 0.0},
      {root, "manualHeight", int64_t{960}, int64_t{960}},
      {panel, "depth", int64_t{-3}, int64_t{-3}},
      {panel, "alpha", 9.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SetField(c.comp, c.field, c.in);
    FieldValue got = GetField(c.comp, c.field);
    // Doubles are compared at float precision, and the stored type is checked first so that an
    // integer cannot pass for a double.
    if (auto* d = std::get_if<double>(&c.out)) {
      ASSERT_TRUE(std::holds_alternative<double>(got));
      EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(got)), static_cast<float>(*d));
    } else {
      EXPECT_EQ(got, c.out);
    }
  }
  EXPECT_EQ(sprite->spriteName, "btn_ok");
  EXPECT_EQ(root->manualHeight, 960);
  // A value of the wrong type is refused with an exception instead of being converted.
  EXPECT_THROW(SetField(sprite, "depth", std::string("x")), std::invalid_argument);
}

TEST_F(UITest, FinalAlphaMultipliesThroughNestedPanels) {
  Handle<GameObject> outer = Make("outer");
  Handle<GameObject> inner = Make("inner", outer.get());
  Handle<GameObject> leaf = Make("leaf", inner.get());
  auto* p1 = outer->AddComponent<UIPanel>();
  auto* p2 = inner->AddComponent<UIPanel>();
  auto* w = leaf->AddComponent<UISprite>();
  p1->set_alpha(0.5f);
  p2->set_alpha(0.5f);
  w->set_alpha(0.5f);
  EXPECT_EQ(w->panel(), p2);
  EXPECT_EQ(p2->parentPanel(), p1);
  EXPECT_EQ(p1->parentPanel(), nullptr);
  // Two panels and the widget at half alpha each: 0.5 x 0.5 x 0.5 = 0.125.
  EXPECT_FLOAT_EQ(w->finalAlpha(), 0.125f);
  p1->set_alpha(0);
  // One transparent ancestor panel is enough to hide the widget, though its own alpha is still
  // 0.5.
  EXPECT_FALSE(w->isVisible());
  Handle<GameObject> loose = Make("loose");
  auto* free = loose->AddComponent<UILabel>();
  EXPECT_EQ(free->panel(), nullptr);
  // With no panel above it, the label's own alpha stands alone.
  EXPECT_FLOAT_EQ(free->finalAlpha(), 1.0f);
}

TEST_F(UITest, DrawOrderIsPanelDepthThenWidgetDepth) {
  Handle<GameObject> back = Make("back");
  Handle<GameObject> front = Make("front");
  Handle<GameObject> mid = Make("mid");
  back->AddComponent<UIPanel>()->set_depth(0);
  front->AddComponent<UIPanel>()->set_depth(5);
  auto* midPanel = mid->AddComponent<UIPanel>();
  midPanel->set_depth(2);
  // Puts each widget on its own child object, so siblings with equal depth have a hierarchy order
  // to fall back on.
  auto widget = [](GameObject* parent, const char* name, int depth) {
    Handle<GameObject> go = Make(name, parent);
    auto* w = go->AddComponent<UISprite>();
    w->set_depth(depth);
    return w;
  };
  // Widgets are created out of draw order, so the expected list cannot come about through creation
  // order alone.
  UIWidget* f1 = widget(front.get(), "f1", 3);
  UIWidget* f0 = widget(front.get(), "f0", -1);
  UIWidget* b9 = widget(back.get(), "b9", 9);
  UIWidget* m1 = widget(mid.get(), "m1", 1);
  UIWidget* m1b = widget(mid.get(), "m1b", 1);  // same depth: hierarchy order decides
  UIWidget* hidden = widget(mid.get(), "hidden", 0);
  hidden->gameObject()->SetActive(false);
  UIWidget* clear = widget(mid.get(), "clear", 0);
  clear->set_alpha(0);
  // Panel depth outranks widget depth: b9 has depth 9 but sits in panel 0, so it comes before the
  // others. The inactive and the fully transparent widget are left out.
  std::vector<UIWidget*> expected{b9, m1, m1b, f0, f1};
  EXPECT_EQ(UIPanel::DrawOrder(), expected);
  // One above the highest panel depth in use: 5 + 1.
  EXPECT_EQ(UIPanel::nextUnusedDepth(), 6);

  // Raising a panel's depth moves all its widgets; a disabled panel leaves the order.
  midPanel->set_depth(9);
  expected = {b9, f0, f1, m1, m1b};
  EXPECT_EQ(UIPanel::DrawOrder(), expected);
  EXPECT_EQ(UIPanel::nextUnusedDepth(), 10);
  midPanel->set_enabled(false);
  expected = {b9, f0, f1};
  EXPECT_EQ(UIPanel::DrawOrder(), expected);
  // A disabled panel no longer counts, so its depth 9 is ignored and the highest is 5 again.
  EXPECT_EQ(UIPanel::nextUnusedDepth(), 6);

  // A nested panel takes its subtree's widgets away from the outer panel.
  Handle<GameObject> nested = Make("nested", front.get());
  nested->AddComponent<UIPanel>()->set_depth(1);
  UIWidget* n0 = widget(nested.get(), "n0", 0);
  // The nested panel sorts by its own depth of 1, between back at 0 and front at 5, even though it
  // is a child of front.
  expected = {b9, n0, f0, f1};
  EXPECT_EQ(UIPanel::DrawOrder(), expected);
  std::vector<UIWidget*> frontOwn{f0, f1};
  EXPECT_EQ(front->GetComponent<UIPanel>()->SortedWidgets(), frontOwn);

  // The nested panel goes with its parent, and the middle panel is still disabled, which leaves
  // the one at depth 0.
  DestroyImmediate(front.get());
  expected = {b9};
  EXPECT_EQ(UIPanel::DrawOrder(), expected);
  EXPECT_EQ(UIPanel::nextUnusedDepth(), 1);
}

TEST_F(UITest, NoPanelsMeansDepthZero) { EXPECT_EQ(UIPanel::nextUnusedDepth(), 0); }

TEST_F(UITest, RootHeightFollowsScalingStyle) {
  Handle<GameObject> go = Make("root");
  auto* root = go->AddComponent<UIRoot>();
  Screen::SetResolution(1280, 720);
  root->manualHeight = 800;
  EXPECT_EQ(root->activeHeight(), 800);
  // 800 UI units are spread over 720 screen pixels, so one pixel is worth about 1.11 units.
  EXPECT_FLOAT_EQ(root->pixelSizeAdjustment(), 800.0f / 720.0f);
  root->scalingStyle = UIScaling::Flexible;
  // Flexible scaling takes the screen's height and ignores the manual 800, until the height falls
  // below the minimum.
  EXPECT_EQ(root->activeHeight(), 720);
  Screen::SetResolution(400, 200);
  EXPECT_EQ(root->activeHeight(), 320) << "clamped to minimumHeight";
  // The resolution is global, so later tests should not inherit the small screen.
  Screen::SetResolution(1280, 720);
}

TEST_F(UITest, PivotPlacesTheLocalRect) {
  Handle<GameObject> go = Make("w");
  auto* w = go->AddComponent<UIWidget>();
  w->SetDimensions(100, 40);
  struct Case {
    UIPivot pivot;
    // Packed as left, bottom, right, top with y pointing up. With a TopLeft pivot the origin is
    // the upper left corner, so a 100 x 40 widget spans 0 to 100 and -40 to 0.
    Vector4 rect;
  };
  for (const Case& c : {Case{UIPivot::Center, {-50, -20, 50, 20}}, Case{UIPivot::TopLeft, {0, -40, 100, 0}},
                        Case{UIPivot::BottomRight, {-100, 0, 0, 40}}, Case{UIPivot::Left, {0, -20, 100, 20}}}) {
    w->set_pivot(c.pivot);
    EXPECT_EQ(w->localRect(), c.rect) << static_cast<int>(c.pivot);
  }
}

TEST_F(UITest, AtlasSpritesAndSpriteLookup) {
  Handle<GameObject> atlasObj = Make("atlas");
  auto* atlas = atlasObj->AddComponent<UIAtlas>();
  // The text holds a blank line, a CR LF ending and a repeated name, which the parser has to
  // accept.
  SetField(atlas, "sprites", std::string("btn_ok 0 0 64 32\n\nicon 64 0 16 16\r\nbtn_ok 1 2 30 20\n"));
  EXPECT_EQ(atlas->GetListOfSprites(), (std::vector<std::string>{"btn_ok", "icon"})) << "a repeated name replaces";
  ASSERT_NE(atlas->GetSprite("btn_ok"), nullptr);
  EXPECT_EQ(atlas->GetSprite("btn_ok")->width, 30);
  // Reading the field back gives tidied text: the later btn_ok numbers stand in the earlier
  // position, and the blank line and CR are gone.
  EXPECT_EQ(std::get<std::string>(GetField(atlas, "sprites")), "btn_ok 1 2 30 20\nicon 64 0 16 16\n");

  // In turn: a number short, a word for a number, one number too many, and a negative width.
  for (const char* bad : {"a 1 2 3", "a 1 2 3 x", "a 1 2 3 4 5", "a 0 0 -1 4"}) {
    SCOPED_TRACE(bad);
    // The good line comes first, so a parser that stored entries as it went would leave "ok"
    // behind and lose the old two.
    EXPECT_THROW(atlas->set_spritesText(std::string("ok 0 0 1 1\n") + bad), std::invalid_argument);
    EXPECT_EQ(atlas->spriteList().size(), 2u) << "a failed parse keeps the old list";
  }

  Handle<GameObject> go = Make("sprite");
  auto* sprite = go->AddComponent<UISprite>();
  sprite->spriteName = "icon";
  // A sprite name means nothing until there is an atlas to look it up in.
  EXPECT_FALSE(sprite->isValid());
  sprite->atlas = atlas;
  ASSERT_TRUE(sprite->isValid());
  sprite->MakePixelPerfect();
  EXPECT_EQ(sprite->width(), 16);
  EXPECT_EQ(sprite->height(), 16);
  sprite->spriteName = "missing";
  EXPECT_EQ(sprite->GetAtlasSprite(), nullptr);
  // Goes back to a name the atlas knows, so the failed lookup below is due to the destroyed atlas
  // and not to the name.
  sprite->spriteName = "icon";
  DestroyImmediate(atlasObj.get());
  EXPECT_FALSE(sprite->atlas) << "a destroyed atlas reads as missing";
  EXPECT_EQ(sprite->GetAtlasSprite(), nullptr);
}

TEST_F(UITest, LabelStripsColourMarkup) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Six or eight hex digits in brackets and [-] count as markup and vanish. Five digits, non-hex
  // letters or a bracket that never closes stay as ordinary text.
  for (const Case& c : {
           Case{"正在解压资源，不消耗流量[00FF00](12.50%)", "正在解压资源，不消耗流量(12.50%)"},
           Case{"[ff0000]red[-] plain", "red plain"},
           Case{"[FF000080]half[-]", "half"},
           Case{"[12345]not a code", "[12345]not a code"},
           Case{"[gg0000]x", "[gg0000]x"},
           Case{"end [", "end ["},
           Case{"[-", "[-"},
           Case{"", ""},
       }) {
    EXPECT_EQ(UILabel::StripSymbols(c.text), c.printed) << c.text;
  }
  Handle<GameObject> go = Make("label");
  auto* label = go->AddComponent<UILabel>();
  label->text = "[00FF00]ok[-]";
  EXPECT_EQ(label->printedText(), "ok");
  label->supportEncoding = false;
  // With encoding off, the same text is printed as it stands, brackets included.
  EXPECT_EQ(label->printedText(), "[00FF00]ok[-]");

  Handle<GameObject> fontObj = Make("font");
  auto* font = fontObj->AddComponent<UIFont>();
  font->defaultSize = 22;
  label->bitmapFont = font;
  EXPECT_EQ(label->bitmapFont->defaultSize, 22);
}

}  // namespace
}  // namespace lt::test
