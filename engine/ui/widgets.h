// The toolkit's visual pieces as state (nothing is drawn): the root that fixes the virtual
// UI height, panels (depth, alpha, clipping), widgets (depth, colour, size, pivot) and the
// widget kinds labels, sprites and textures, plus the two small assets they refer to: the
// sprite atlas (sprite name -> rectangle) and the bitmap font. Atlases and fonts are
// components so that an object template can carry them, as UI content does.
//
// Invariants: alpha values are kept in [0, 1]; sizes are never negative; a sprite's fill
// amount is kept in [0, 1]. Draw order is panels by ascending depth (ties by creation
// order), then, inside each panel, its widgets by ascending depth (ties by hierarchy
// order); a widget belongs to its nearest panel among itself and its ancestors.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

class UIPanel;

// One sprite of an atlas: its rectangle in the atlas texture, in pixels.
struct UISpriteData {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

class UIAtlas : public Component {
  LT_OBJECT(UIAtlas)
 public:
  // Adds or replaces a sprite by name.
  void AddSprite(UISpriteData sprite);
  const UISpriteData* GetSprite(const std::string& name) const;
  const std::vector<UISpriteData>& spriteList() const { return sprites_; }
  std::vector<std::string> GetListOfSprites() const;

  // The sprite list as text, one sprite a line: "name x y width height". Setting it replaces
  // the list; a malformed line throws std::invalid_argument naming the line.
  std::string spritesText() const;
  void set_spritesText(const std::string& text);

  float pixelSize = 1;
  Handle<Object> texture;  // the atlas image (any engine object; nothing is drawn)

  static void Register();

 private:
  std::vector<UISpriteData> sprites_;
};

// A bitmap font: a size and line height; glyphs come with the font's atlas sprite.
class UIFont : public Component {
  LT_OBJECT(UIFont)
 public:
  int defaultSize = 16;
  int lineHeight = 16;
  std::string spriteName;
  Handle<UIAtlas> atlas;

  // A destroyed component holds no asset: unloading unused assets can release it at once.
  void OnDestroy() override { atlas.reset(); }

  static void Register();
};

enum class UIPivot { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// Rectangle in a widget's own space: x/y the minimum corner, z/w the maximum corner.
using UIRectCorners = Vector4;

class UIWidget : public Behaviour {
  LT_OBJECT(UIWidget)
 public:
  int depth() const { return depth_; }
  void set_depth(int d) { depth_ = d; }
  Color color() const { return color_; }
  void set_color(Color c);
  float alpha() const { return color_.a; }
  void set_alpha(float a);
  // This widget's alpha times its panel's final alpha.
  float finalAlpha() const;

  int width() const { return width_; }
  void set_width(int w) { width_ = w < 0 ? 0 : w; }
  int height() const { return height_; }
  void set_height(int h) { height_ = h < 0 ? 0 : h; }
  void SetDimensions(int w, int h) {
    set_width(w);
    set_height(h);
  }
  Vector2 localSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  UIPivot pivot() const { return pivot_; }
  void set_pivot(UIPivot p) { pivot_ = p; }
  // The pivot as fractions of the size: (0, 0) bottom left, (1, 1) top right.
  Vector2 pivotOffset() const;
  // The widget's rectangle in its own space, placed by its pivot.
  UIRectCorners localRect() const;

  // The nearest panel among this object and its ancestors; nullptr when none.
  UIPanel* panel() const;
  // Active, enabled and not fully transparent.
  bool isVisible() const;

  static void Register();

 private:
  int depth_ = 0;
  Color color_ = Color::white();
  int width_ = 100;
  int height_ = 100;
  UIPivot pivot_ = UIPivot::Center;
};

class UILabel : public UIWidget {
  LT_OBJECT(UILabel)
 public:
  std::string text;
  int fontSize = 16;
  Handle<UIFont> bitmapFont;
  bool supportEncoding = true;  // "[rrggbb]" / "[-]" colour markup in the text
  int maxLineCount = 0;         // 0: unlimited
  int spacingX = 0, spacingY = 0;

  void OnDestroy() override { bitmapFont.reset(); }

  // The text as shown: without colour markup when supportEncoding is on.
  std::string printedText() const { return supportEncoding ? StripSymbols(text) : text; }
  // Removes colour markup: "[rrggbb]", "[rrggbbaa]" and "[-]".
  static std::string StripSymbols(const std::string& text);

  static void Register();
};

enum class UISpriteType { Simple, Sliced, Tiled, Filled, Advanced };
enum class UIFillDirection { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class UISprite : public UIWidget {
  LT_OBJECT(UISprite)
 public:
  Handle<UIAtlas> atlas;
  std::string spriteName;
  UISpriteType type = UISpriteType::Simple;
  UIFillDirection fillDirection = UIFillDirection::Radial360;
  bool invert = false;

  float fillAmount() const { return fill_amount_; }
  void set_fillAmount(float f);
  // The atlas entry for spriteName; nullptr without an atlas or such a sprite.
  const UISpriteData* GetAtlasSprite() const;
  bool isValid() const { return GetAtlasSprite() != nullptr; }
  // Sizes the widget to its sprite's rectangle (nothing without one).
  void MakePixelPerfect();

  void OnDestroy() override { atlas.reset(); }

  static void Register();

 private:
  float fill_amount_ = 1;
};

class UITexture : public UIWidget {
  LT_OBJECT(UITexture)
 public:
  Handle<Object> mainTexture;  // any engine object holding the image
  Vector4 uvRect{0, 0, 1, 1};  // x, y, width, height in texture space

  void OnDestroy() override { mainTexture.reset(); }

  static void Register();
};

enum class UIClipping { None, SoftClip, ConstrainButDontClip };

class UIPanel : public Behaviour {
  LT_OBJECT(UIPanel)
 public:
  int depth() const { return depth_; }
  void set_depth(int d) { depth_ = d; }
  float alpha() const { return alpha_; }
  void set_alpha(float a) { alpha_ = Mathf::Clamp01(a); }
  // This panel's alpha times its parent panel's final alpha.
  float finalAlpha() const;

  UIClipping clipping = UIClipping::None;
  Vector2 clipOffset;
  Vector4 baseClipRegion{0, 0, 300, 200};  // centre x, y and size x, y in the panel's space
  Vector2 clipSoftness{4, 4};

  // The panel among the ancestors (not this object) nearest to it; nullptr when none.
  UIPanel* parentPanel() const;
  // Widgets that belong to this panel (their nearest panel), by depth then hierarchy order.
  // Inactive and disabled widgets are left out.
  std::vector<UIWidget*> SortedWidgets() const;

  // Enabled panels on active objects, by depth then creation order.
  static std::vector<UIPanel*> SortedPanels();
  // One above the highest depth of the enabled panels; 0 when there are none.
  static int nextUnusedDepth();
  // Every visible widget in draw order (panels by depth, then widgets by depth).
  static std::vector<UIWidget*> DrawOrder();

  void OnEnable() override;
  void OnDisable() override;

  static void Register();

 private:
  int depth_ = 0;
  float alpha_ = 1;
};

enum class UIScaling { Flexible, Constrained, ConstrainedOnMobiles };

// The UI's root: fixes the virtual height the UI is laid out in.
class UIRoot : public Behaviour {
  LT_OBJECT(UIRoot)
 public:
  UIScaling scalingStyle = UIScaling::Constrained;
  int manualWidth = 1280;
  int manualHeight = 720;
  int minimumHeight = 320;
  int maximumHeight = 1536;
  bool fitWidth = false;
  bool fitHeight = true;

  // The height the UI is laid out in: the screen height clamped to the minimum and maximum
  // when flexible, otherwise manualHeight.
  int activeHeight() const;
  // Virtual pixels per screen pixel.
  float pixelSizeAdjustment() const;

  static void Register();
};

// Registers every UI toolkit type with the type registry (idempotent). Needs the scene
// types; registers them first when they are not yet there.
void RegisterUITypes();

}  // namespace lt
