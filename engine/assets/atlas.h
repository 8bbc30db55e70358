// Atlas and Font: the descriptions a bitmap UI needs, in our JSON forms (docs/assets.md).
//
// An Atlas names sprite rectangles on one texture (pixels, origin at the top left) with
// optional nine-slice borders; every rectangle lies inside the texture size it declares, and
// sprite names are unique. A Font is a bitmap font: size, line height, base line, the atlas
// sprite or texture it draws from, and glyphs by code point with their rectangle, offsets and
// advance. Text measuring walks UTF-8; a code point without a glyph advances by nothing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset.h"

namespace lt {

struct SpriteRect {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
  int paddingLeft = 0, paddingBottom = 0, paddingRight = 0, paddingTop = 0;
};

class Atlas : public Asset {
  LT_OBJECT(Atlas)
 public:
  static Handle<Atlas> Decode(std::string_view json, std::string name);

  const std::string& texture() const { return texture_; }  // the texture asset's name
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<SpriteRect>& sprites() const { return sprites_; }  // in file order
  const SpriteRect* GetSprite(std::string_view spriteName) const;
  std::vector<std::string> GetListOfSprites() const;

 private:
  std::string texture_;
  int width_ = 0, height_ = 0;
  std::vector<SpriteRect> sprites_;
  std::unordered_map<std::string, size_t> index_;
};

struct Glyph {
  uint32_t codePoint = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
  int advance = 0;
};

class Font : public Asset {
  LT_OBJECT(Font)
 public:
  static Handle<Font> Decode(std::string_view json, std::string name);

  int size() const { return size_; }
  int lineHeight() const { return line_height_; }
  int baseline() const { return base_; }
  const std::string& atlas() const { return atlas_; }    // atlas asset name, may be empty
  const std::string& sprite() const { return sprite_; }  // sprite in that atlas, may be empty
  const std::string& texture() const { return texture_; }
  const Glyph* GetGlyph(uint32_t codePoint) const;
  size_t glyphCount() const { return glyphs_.size(); }
  // Width in pixels of one line of UTF-8 text (the sum of advances; bad bytes count as U+FFFD).
  int MeasureWidth(std::string_view utf8) const;

 private:
  int size_ = 0, line_height_ = 0, base_ = 0;
  std::string atlas_, sprite_, texture_;
  std::map<uint32_t, Glyph> glyphs_;
};

}  // namespace lt
