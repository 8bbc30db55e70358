// Atlas and bitmap font descriptions: lookups, text measuring, and bad documents.
#include <gtest/gtest.h>

#include "engine/assets/atlas.h"

namespace lt::test {
namespace {

// Turns an expected failure into text the callers can search. Exceptions of other types pass
// through and fail the test. The text for an accepted document lacks the asset name prefix, so it
// fails the callers' checks too.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const AssetError& e) {
    return e.what();
  }
  return "(accepted)";
}

// The icon ends exactly at the texture's edges, 64 + 192 = 256 across and 128 down, and is still
// accepted.
TEST(AtlasTest, SpritesByName) {
  Handle<Atlas> a = Atlas::Decode(R"({
    "texture": "atlas_common.png", "width": 256, "height": 128,
    "sprites": [
      {"name": "btn_ok", "x": 0, "y": 0, "width": 64, "height": 32, "border": [8, 4, 8, 4]},
      {"name": "icon", "x": 64, "y": 0, "width": 192, "height": 128, "padding": [1, 2, 3, 4]}
    ]})",
                                  "atlas_common");
  EXPECT_EQ(a->name(), "atlas_common");
  EXPECT_EQ(a->texture(), "atlas_common.png");
  EXPECT_EQ(a->width(), 256);
  const SpriteRect* ok = a->GetSprite("btn_ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->width, 64);
  // Borders and paddings are listed as left, bottom, right, top. The border here repeats its
  // values, so the icon's padding of 1, 2, 3, 4 is what proves that top is the fourth.
  EXPECT_EQ(ok->borderLeft, 8);
  EXPECT_EQ(ok->borderTop, 4);
  EXPECT_EQ(a->GetSprite("icon")->paddingTop, 4);
  // An unknown sprite name is an ordinary result, a null pointer and not an exception.
  EXPECT_EQ(a->GetSprite("missing"), nullptr);
  EXPECT_EQ(a->GetListOfSprites(), (std::vector<std::string>{"btn_ok", "icon"}));
}

TEST(AtlasTest, RejectsBadDocuments) {
  struct Case {
    const char* json;
    const char* expect;
  };
  for (
      Case c : {
          // The numbers sit just past each limit: x 8 plus width 9 is 17 in a 16 wide texture, and
          // borders of 3 and 3 need 6 of a sprite 4 wide. The cut-off document is 13 characters
          // long, so its error is at offset 13.
          Case{R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": 8, "y": 0, "width": 9, "height": 1}]})",
               "sprites[0]\": sprite \"a\" lies outside the 16x16 texture"},
          Case{R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": 0, "y": 0, "width": 1, "height": 1},
                                                           {"name": "a", "x": 0, "y": 0, "width": 1, "height": 1}]})",
               "sprites[1].name\": sprite \"a\" defined twice"},
          Case{R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": -1, "y": 0, "width": 1, "height": 1}]})",
               "sprites[0].x\": out of range"},
          Case{
              R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": 0, "y": 0, "width": 4, "height": 4, "border": [3, 0, 3, 0]}]})",
              "borders wider than the sprite"},
          Case{
              R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": 0, "y": 0, "width": 4, "height": 4, "border": [1, 1]}]})",
              "expects [left, bottom, right, top]"},
          Case{R"({"width": 16, "height": 16, "sprites": [{"name": "a", "x": 0.5, "y": 0, "width": 4, "height": 4}]})",
               "sprites[0].x\": expects an integer"},
          Case{R"({"width": 16, "sprites": []})", "field \"height\": missing"},
          Case{R"({"width": 16, "height": 16, "sprite": []})", "field \"sprite\": unknown member"},
          Case{R"({"width": 16, "height": 16, "sprites": [{"name": "a"}]})", "needs x, y, width and height"},
          Case{"{\"width\": 16,", "malformed JSON at offset 13"},
      }) {
    SCOPED_TRACE(c.json);
    std::string m = ErrorOf([&] { Atlas::Decode(c.json, "atlas_ui"); });
    // The message must begin with the asset's name, so that a failed load can be traced to its
    // file.
    EXPECT_EQ(m.rfind("atlas_ui: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.expect), std::string::npos) << m;
  }
}

// Glyphs may be given by character or by code. The space has just a code and an advance, which is
// enough for measuring.
TEST(FontTest, GlyphsAndMeasuring) {
  Handle<Font> f = Font::Decode(R"({
    "size": 20, "lineHeight": 24, "atlas": "atlas_font", "sprite": "font3620",
    "glyphs": [
      {"char": "A", "x": 0, "y": 0, "width": 10, "height": 20, "advance": 11},
      {"code": 32, "advance": 5},
      {"char": "中", "x": 10, "y": 0, "width": 20, "height": 20, "offsetY": -2}
    ]})",
                                "font/3620font");
  EXPECT_EQ(f->size(), 20);
  EXPECT_EQ(f->lineHeight(), 24);
  // The document sets no baseline; the value read back equals the size, 20, not the line height,
  // 24.
  EXPECT_EQ(f->baseline(), 20);
  EXPECT_EQ(f->atlas(), "atlas_font");
  EXPECT_EQ(f->glyphCount(), 3u);
  // 0x4E2D is the code point of the third glyph, so its UTF-8 text in the document must have been
  // decoded.
  ASSERT_NE(f->GetGlyph(0x4E2D), nullptr);
  EXPECT_EQ(f->GetGlyph(0x4E2D)->advance, 20) << "advance defaults to the width";
  EXPECT_EQ(f->GetGlyph(0x4E2D)->offsetY, -2);
  // Advances add up: 11 for A, 5 for the space and 11 for A make 27.
  EXPECT_EQ(f->MeasureWidth("A A"), 27);
  // 11 for A plus the defaulted 20 makes 31; counting bytes instead of characters would go wrong
  // here.
  EXPECT_EQ(f->MeasureWidth("A中"), 31);
  EXPECT_EQ(f->MeasureWidth("Az"), 11) << "no glyph, no advance";
  // These are the first two bytes of the three that encode the glyph above.
  EXPECT_EQ(f->MeasureWidth("\xe4\xb8"), 0) << "a cut-short sequence is not read past the end";
  EXPECT_EQ(f->MeasureWidth(""), 0);
}

TEST(FontTest, RejectsBadDocuments) {
  struct Case {
    const char* json;
    const char* expect;
  };
  // Code 1114112 is 0x110000, one past the last Unicode code point. In the last row the character
  // A and the code 65 are the same glyph, so duplicates are found by code point, however each was
  // written.
  for (Case c : {
           Case{R"({"glyphs": []})", "field \"size\": missing"},
           Case{R"({"size": 0})", "field \"size\": out of range"},
           Case{R"({"size": 8, "glyphs": [{"char": "AB"}]})", "glyphs[0].char\": expects one UTF-8 character"},
           Case{R"({"size": 8, "glyphs": [{"char": "A", "code": 65}]})", "exactly one of \"char\" and \"code\""},
           Case{R"({"size": 8, "glyphs": [{"code": 1114112}]})", "glyphs[0].code\": out of range"},
           Case{R"({"size": 8, "glyphs": [{"char": "A"}, {"code": 65}]})", "glyph 65 defined twice"},
       }) {
    SCOPED_TRACE(c.json);
    // Decoding is wrapped in a lambda because ErrorOf has to make the call inside its own try
    // block.
    std::string m = ErrorOf([&] { Font::Decode(c.json, "font/x"); });
    EXPECT_EQ(m.rfind("font/x: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.expect), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace lt::test
