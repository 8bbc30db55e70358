/*
 * Turns the JSON descriptions of atlases and bitmap fonts into Atlas and Font objects, then
 * answers lookups by sprite name or code point. Both decoders parse the text, wrap it in a
 * JsonReader, refuse unknown keys, range-check the numbers through Int and reject duplicate
 * entries. A fault throws out of the decoder, so the half-built object never reaches the caller.
 * NextCodePoint serves both Font::Decode and MeasureWidth, so a glyph's "char" and the measured
 * text are read by the same UTF-8 rules.
 */
#include "engine/assets/atlas.h"

#include "engine/assets/json_reader.h"

namespace lt {

namespace {
constexpr size_t kMaxEntries = 200000;
// Bounds each coordinate and size to 65536, so a sum such as x + width stays within 131072 and
// cannot overflow an int.
constexpr int64_t kMaxSide = 1 << 16;

// The value is held in 64 bits until the range test, so a number too big for int is refused rather
// than truncated. The bounds passed in this file all fit an int, which keeps the final cast exact.
int Int(const detail::JsonReader& r, const char* key, int64_t lo, int64_t hi, int64_t fallback) {
  int64_t v = r.Integer(key, fallback);
  if (v < lo || v > hi) r.Fail(key, "out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(v);
}

// An absent key leaves the four outputs as they were, zero for a new SpriteRect. The order is
// left, bottom, right, top: a border of [4, 2, 5, 6] sets borderBottom to 2 and borderTop to 6.
void Quad(const detail::JsonReader& r, const char* key, int& l, int& b, int& rt, int& t) {
  if (!r.Has(key)) return;
  const nlohmann::json& a = r.value()[key];
  if (!a.is_array() || a.size() != 4) r.Fail(key, "expects [left, bottom, right, top] integers");
  int* out[4] = {&l, &b, &rt, &t};
  for (size_t i = 0; i < 4; ++i) {
    // The type test must come first, since reading a string as a number would throw the JSON
    // library's own exception instead of failing through the reader.
    if (!a[i].is_number_integer() || a[i].get<int64_t>() < 0 || a[i].get<int64_t>() > kMaxSide)
      r.Fail(key, "expects [left, bottom, right, top] integers");
    *out[i] = a[i].get<int>();
  }
}

// Decodes one UTF-8 code point at `i` (i < s.size()), advancing it; a malformed or cut-short
// sequence gives U+FFFD and advances one byte.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // n is the number of continuation bytes the lead byte announces; 4 marks a byte that cannot
  // start a sequence. 0xE2 shifted right by 4 is 14, so n is 2.
  size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
  if (n == 0) {
    ++i;
    return c;
  }
  // The sequence takes n + 1 bytes, so n must be less than what remains.
  if (n == 4 || n >= s.size() - i) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For E2 82 AC, cp starts at 2, becomes 0x82, then
  // 0x20AC.
  uint32_t cp = c & (0x3Fu >> n);
  for (size_t k = 1; k <= n; ++k) {
    // Stepping over the lead byte alone lets the byte that broke the sequence be decoded afresh:
    // C3 41 gives U+FFFD, then "A".
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  i += n + 1;
  return cp;
}
}  // namespace

Handle<Atlas> Atlas::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"texture", "width", "height", "sprites"});
  Handle<Atlas> a = MakeObject<Atlas>();
  a->texture_ = root.String("texture", "");
  if (!root.Has("width") || !root.Has("height")) root.Fail(root.Has("width") ? "height" : "width", "missing");
  a->width_ = Int(root, "width", 1, kMaxSide, 0);
  a->height_ = Int(root, "height", 1, kMaxSide, 0);
  const nlohmann::json& sprites = root.Array("sprites");
  if (sprites.size() > kMaxEntries) root.Fail("sprites", "too many sprites");
  for (size_t i = 0; i < sprites.size(); ++i) {
    detail::JsonReader r = root.Element(sprites, "sprites", i);
    r.OnlyKeys({"name", "x", "y", "width", "height", "border", "padding"});
    SpriteRect s;
    s.name = r.String("name");
    // Checked here because Int would otherwise quietly turn a missing number into 0.
    if (!r.Has("x") || !r.Has("y") || !r.Has("width") || !r.Has("height"))
      r.Fail("", "a sprite needs x, y, width and height");
    s.x = Int(r, "x", 0, kMaxSide, 0);
    s.y = Int(r, "y", 0, kMaxSide, 0);
    s.width = Int(r, "width", 0, kMaxSide, 0);
    s.height = Int(r, "height", 0, kMaxSide, 0);
    if (s.x + s.width > a->width_ || s.y + s.height > a->height_)
      r.Fail("", "sprite \"" + s.name + "\" lies outside the " + std::to_string(a->width_) + "x" +
                     std::to_string(a->height_) + " texture");
    Quad(r, "border", s.borderLeft, s.borderBottom, s.borderRight, s.borderTop);
    Quad(r, "padding", s.paddingLeft, s.paddingBottom, s.paddingRight, s.paddingTop);
    // Borders may meet but not overlap: 5 and 5 fit a sprite 10 wide, 5 and 6 do not.
    if (s.borderLeft + s.borderRight > s.width || s.borderBottom + s.borderTop > s.height)
      r.Fail("border", "borders wider than the sprite");
    // The index keeps a position, not a pointer, because sprites_ may reallocate as it grows. The
    // position is taken before the push, and the name is copied before s is moved away.
    if (!a->index_.emplace(s.name, a->sprites_.size()).second)
      r.Fail("name", "sprite \"" + s.name + "\" defined twice");
    a->sprites_.push_back(std::move(s));
  }
  a->set_name(std::move(name));
  return a;
}

// Gives null for an unknown name; otherwise the pointer is into the atlas's own storage and lasts
// no longer than the atlas.
const SpriteRect* Atlas::GetSprite(std::string_view spriteName) const {
  auto it = index_.find(std::string(spriteName));
  return it == index_.end() ? nullptr : &sprites_[it->second];
}

std::vector<std::string> Atlas::GetListOfSprites() const {
  std::vector<std::string> out;
  out.reserve(sprites_.size());
  for (const SpriteRect& s : sprites_) out.push_back(s.name);
  return out;
}

Handle<Font> Font::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"size", "lineHeight", "base", "atlas", "sprite", "texture", "glyphs"});
  Handle<Font> f = MakeObject<Font>();
  if (!root.Has("size")) root.Fail("size", "missing");
  f->size_ = Int(root, "size", 1, 4096, 0);
  // Line height and base line both fall back to the font size when left out.
  f->line_height_ = Int(root, "lineHeight", 1, 4096, f->size_);
  f->base_ = Int(root, "base", 0, 4096, f->size_);
  f->atlas_ = root.String("atlas", "");
  f->sprite_ = root.String("sprite", "");
  f->texture_ = root.String("texture", "");
  const nlohmann::json& glyphs = root.Array("glyphs");
  if (glyphs.size() > kMaxEntries) root.Fail("glyphs", "too many glyphs");
  for (size_t i = 0; i < glyphs.size(); ++i) {
    detail::JsonReader r = root.Element(glyphs, "glyphs", i);
    r.OnlyKeys({"char", "code", "x", "y", "width", "height", "offsetX", "offsetY", "advance"});
    Glyph g;
    // Equal answers mean both keys or neither, and both cases are refused.
    if (r.Has("char") == r.Has("code")) r.Fail("", "a glyph needs exactly one of \"char\" and \"code\"");
    if (r.Has("code")) {
      g.codePoint = static_cast<uint32_t>(Int(r, "code", 0, 0x10FFFF, 0));
    } else {
      std::string ch = r.String("char");
      size_t at = 0;
      g.codePoint = ch.empty() ? 0xFFFD : NextCodePoint(ch, at);
      // "ab" fails because decoding stops at 1 of 2 bytes. U+FFFD doubles as the decoder's error
      // result, so a glyph for it has to be given by "code".
      if (ch.empty() || at != ch.size() || g.codePoint == 0xFFFD) r.Fail("char", "expects one UTF-8 character");
    }
    g.x = Int(r, "x", 0, kMaxSide, 0);
    g.y = Int(r, "y", 0, kMaxSide, 0);
    g.width = Int(r, "width", 0, kMaxSide, 0);
    g.height = Int(r, "height", 0, kMaxSide, 0);
    g.offsetX = Int(r, "offsetX", -kMaxSide, kMaxSide, 0);
    g.offsetY = Int(r, "offsetY", -kMaxSide, kMaxSide, 0);
    g.advance = Int(r, "advance", -kMaxSide, kMaxSide, g.width);
    // "char" and "code" share one key space, so "A" and 65 collide.
    if (!f->glyphs_.emplace(g.codePoint, g).second)
      r.Fail("", "glyph " + std::to_string(g.codePoint) + " defined twice");
  }
  f->set_name(std::move(name));
  return f;
}

const Glyph* Font::GetGlyph(uint32_t codePoint) const {
  auto it = glyphs_.find(codePoint);
  return it == glyphs_.end() ? nullptr : &it->second;
}

// Ends on any input, because NextCodePoint moves i forward by at least one byte each time.
int Font::MeasureWidth(std::string_view utf8) const {
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = NextCodePoint(utf8, i);
    if (const Glyph* g = GetGlyph(cp)) width += g->advance;
  }
  return width;
}

}  // namespace lt
