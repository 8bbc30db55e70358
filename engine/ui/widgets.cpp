// Widgets, panels, the root, atlases and fonts: state, draw order and type declarations.
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/core/screen.h"
#include "engine/ui/ui_fields.h"

namespace lt {

// ---- UIAtlas ----------------------------------------------------------------------------

void UIAtlas::AddSprite(UISpriteData sprite) {
  // Names are unique: a sprite with a known name replaces the old data in place, so the list order
  // does not change.
  for (UISpriteData& s : sprites_) {
    if (s.name == sprite.name) {
      s = std::move(sprite);
      return;
    }
  }
  sprites_.push_back(std::move(sprite));
}

const UISpriteData* UIAtlas::GetSprite(const std::string& name) const {
  // The result points into the atlas's own list, so it must not be kept across set_spritesText,
  // which clears that list.
  for (const UISpriteData& s : sprites_)
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<std::string> UIAtlas::GetListOfSprites() const {
  std::vector<std::string> out;
  for (const UISpriteData& s : sprites_) out.push_back(s.name);
  return out;
}

// Writes the form that set_spritesText reads, such as "icon 0 32 16 16". Fields are split at
// whitespace, so a name must contain none to be read back.
std::string UIAtlas::spritesText() const {
  std::string out;
  for (const UISpriteData& s : sprites_)
    out += s.name + " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.width) + " " +
           std::to_string(s.height) + "\n";
  return out;
}

void UIAtlas::set_spritesText(const std::string& text) {
  // Parsed into a separate list so that a bad line throws before the atlas's present sprites are
  // touched.
  std::vector<UISpriteData> parsed;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Blank lines count too, so the number in the error matches the line in the text.
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream in(line);
    UISpriteData s;
    std::string extra;
    // Exactly five fields are accepted: "icon 0 0 16" fails for want of a height and "icon 0 0 16
    // 16 7" because `extra` finds a sixth. A trailing carriage return is skipped as whitespace.
    // Sizes may be 0 but not negative; x and y have no sign check.
    if (!(in >> s.name >> s.x >> s.y >> s.width >> s.height) || (in >> extra) || s.width < 0 || s.height < 0)
      throw std::invalid_argument("atlas sprites line " + std::to_string(number) +
                                  ": expected \"name x y width height\", got \"" + line + "\"");
    parsed.push_back(std::move(s));
  }
  sprites_.clear();
  // Goes through AddSprite so that a repeated name keeps the last line's data at the first one's
  // place.
  for (UISpriteData& s : parsed) AddSprite(std::move(s));
}

void UIAtlas::Register() {
  TypeBuilder<UIAtlas> b("UIAtlas", Component::StaticType);
  b.Factory().Field("pixelSize", &UIAtlas::pixelSize);
  ui_detail::Property(b.info(), "sprites", &UIAtlas::spritesText, &UIAtlas::set_spritesText);
}

void UIFont::Register() {
  TypeBuilder<UIFont>("UIFont", Component::StaticType)
      .Factory()
      .Field("defaultSize", &UIFont::defaultSize)
      .Field("lineHeight", &UIFont::lineHeight)
      .Field("spriteName", &UIFont::spriteName);
}

// ---- UIWidget ---------------------------------------------------------------------------

void UIWidget::set_color(Color c) {
  // Only alpha is limited to 0..1; the other channels are stored as given.
  c.a = Mathf::Clamp01(c.a);
  color_ = c;
}

void UIWidget::set_alpha(float a) { color_.a = Mathf::Clamp01(a); }

float UIWidget::finalAlpha() const {
  UIPanel* p = panel();
  // Multiplies through the chain of panels: a widget at 0.5 in a panel at 0.5 under a panel at 0.8
  // gives 0.2.
  return color_.a * (p ? p->finalAlpha() : 1.0f);
}

Vector2 UIWidget::pivotOffset() const {
  // Relies on the pivot values running row by row, three to a row, from the top left. Value 5
  // gives column 2 and row 1, so x = 1 and y = 0.5, the middle of the right edge.
  int i = static_cast<int>(pivot_);
  float x = static_cast<float>(i % 3) * 0.5f;
  float y = 1.0f - static_cast<float>(i / 3) * 0.5f;
  return {x, y};
}

UIRectCorners UIWidget::localRect() const {
  // Places the rectangle so that the pivot falls on the local origin. At 100 by 40, offset (0.5,
  // 0.5) gives -50, -20, 50, 20, and offset (0, 1) gives 0, -40, 100, 0.
  Vector2 po = pivotOffset();
  float x0 = -po.x * static_cast<float>(width_);
  float y0 = -po.y * static_cast<float>(height_);
  return {x0, y0, x0 + static_cast<float>(width_), y0 + static_cast<float>(height_)};
}

UIPanel* UIWidget::panel() const {
  GameObject* go = gameObject();
  // Looked up on every call, so a widget moved under another panel needs no update.
  return go ? go->GetComponentInParent<UIPanel>(true) : nullptr;
}

// Uses the final alpha, so fading a panel to 0 hides its widgets too.
bool UIWidget::isVisible() const { return isActiveAndEnabled() && finalAlpha() > 0.001f; }

void UIWidget::Register() {
  TypeBuilder<UIWidget> b("UIWidget", Behaviour::StaticType);
  b.Factory();
  ui_detail::Property(b.info(), "depth", &UIWidget::depth, &UIWidget::set_depth);
  ui_detail::Property(b.info(), "color", &UIWidget::color, &UIWidget::set_color);
  ui_detail::Property(b.info(), "alpha", &UIWidget::alpha, &UIWidget::set_alpha);
  ui_detail::Property(b.info(), "width", &UIWidget::width, &UIWidget::set_width);
  ui_detail::Property(b.info(), "height", &UIWidget::height, &UIWidget::set_height);
  ui_detail::Property(b.info(), "pivot", &UIWidget::pivot, &UIWidget::set_pivot);
}

// ---- UILabel ----------------------------------------------------------------------------

namespace {
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

std::string UILabel::StripSymbols(const std::string& text) {
  // A colour code is "[" + 6 or 8 hexadecimal digits + "]"; "[-]" ends the colour.
  auto codeLength = [&text](size_t i) -> size_t {
    // compare stops at the end of the text, so a "[" among the last characters is no problem.
    if (text.compare(i, 3, "[-]") == 0) return 3;
    for (size_t digits : {size_t{6}, size_t{8}}) {
      // The length test comes first to keep the index in range. "[ff0000]" at 0 needs 8 characters
      // and a "]" at index 7.
      if (i + digits + 2 > text.size() || text[i + digits + 1] != ']') continue;
      bool hex = true;
      for (size_t k = i + 1; k <= i + digits; ++k) hex = hex && IsHex(text[k]);
      if (hex) return digits + 2;
    }
    // Not a code: the caller keeps the "[" as plain text.
    return 0;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // "[ff0000]Hi[-]" becomes "Hi", while "[ok]" stays. The text is scanned once, so a code formed
    // by a removal remains: "[[-]-]" gives "[-]".
    size_t skip = text[i] == '[' ? codeLength(i) : 0;
    if (skip) {
      i += skip;
    } else {
      out += text[i++];
    }
  }
  return out;
}

void UILabel::Register() {
  TypeBuilder<UILabel>("UILabel", UIWidget::StaticType)
      .Factory()
      .Field("text", &UILabel::text)
      .Field("fontSize", &UILabel::fontSize)
      .Field("supportEncoding", &UILabel::supportEncoding)
      .Field("maxLineCount", &UILabel::maxLineCount)
      .Field("spacingX", &UILabel::spacingX)
      .Field("spacingY", &UILabel::spacingY);
}

// ---- UISprite / UITexture ---------------------------------------------------------------

void UISprite::set_fillAmount(float f) { fill_amount_ = std::isnan(f) ? 0.0f : Mathf::Clamp01(f); }

const UISpriteData* UISprite::GetAtlasSprite() const {
  UIAtlas* a = atlas.get();
  return a ? a->GetSprite(spriteName) : nullptr;
}

void UISprite::MakePixelPerfect() {
  // Without an atlas or a matching sprite the size stays as it is.
  if (const UISpriteData* s = GetAtlasSprite()) SetDimensions(s->width, s->height);
}

void UISprite::Register() {
  TypeBuilder<UISprite> b("UISprite", UIWidget::StaticType);
  b.Factory()
      .Field("spriteName", &UISprite::spriteName)
      .Field("type", &UISprite::type)
      .Field("fillDirection", &UISprite::fillDirection)
      .Field("invert", &UISprite::invert);
  // Registered through the setter so that loaded values are also clamped to 0..1, with NaN
  // becoming 0.
  ui_detail::Property(b.info(), "fillAmount", &UISprite::fillAmount, &UISprite::set_fillAmount);
}

void UITexture::Register() { TypeBuilder<UITexture>("UITexture", UIWidget::StaticType).Factory(); }

// ---- UIPanel ----------------------------------------------------------------------------

namespace {
// Holds raw pointers, so a panel must have passed through OnDisable before it is destroyed.
std::vector<UIPanel*>& EnabledPanels() {
  static std::vector<UIPanel*> list;
  return list;
}
}  // namespace

float UIPanel::finalAlpha() const {
  UIPanel* p = parentPanel();
  return alpha_ * (p ? p->finalAlpha() : 1.0f);
}

UIPanel* UIPanel::parentPanel() const {
  GameObject* go = gameObject();
  // Starts at the parent object, since a search that found this panel itself would make finalAlpha
  // recurse without end.
  Transform* t = go ? go->transform()->parent() : nullptr;
  return t ? t->gameObject()->GetComponentInParent<UIPanel>(true) : nullptr;
}

std::vector<UIWidget*> UIPanel::SortedWidgets() const {
  std::vector<UIWidget*> out;
  GameObject* go = gameObject();
  if (!go) return out;
  // The owner test leaves out widgets under a nested panel, so a widget is listed by one panel
  // only.
  for (UIWidget* w : go->GetComponentsInChildren<UIWidget>(false))
    if (w->isActiveAndEnabled() && w->panel() == this) out.push_back(w);
  // Stable, so widgets of equal depth keep the order in which the search returned them.
  std::stable_sort(out.begin(), out.end(), [](UIWidget* a, UIWidget* b) { return a->depth() < b->depth(); });
  return out;
}

std::vector<UIPanel*> UIPanel::SortedPanels() {
  std::vector<UIPanel*> out;
  for (UIPanel* p : EnabledPanels())
    if (p->isActiveAndEnabled()) out.push_back(p);
  std::sort(out.begin(), out.end(), [](UIPanel* a, UIPanel* b) {
    if (a->depth() != b->depth()) return a->depth() < b->depth();
    // Without this tie-break, panels of equal depth could come out in any order, as std::sort is
    // not stable.
    return a->instance_id() < b->instance_id();
  });
  return out;
}

int UIPanel::nextUnusedDepth() {
  std::vector<UIPanel*> panels = SortedPanels();
  // Takes the highest depth plus one and fills no gaps: enabled panels at 0 and 3 give 4. Disabled
  // panels do not count.
  return panels.empty() ? 0 : panels.back()->depth() + 1;
}

std::vector<UIWidget*> UIPanel::DrawOrder() {
  std::vector<UIWidget*> out;
  // Panel depth outranks widget depth: a widget at 100 in a panel at 0 comes before a widget at 0
  // in a panel at 1.
  for (UIPanel* p : SortedPanels())
    for (UIWidget* w : p->SortedWidgets())
      if (w->isVisible()) out.push_back(w);
  return out;
}

void UIPanel::OnEnable() {
  auto& list = EnabledPanels();
  // A panel entered twice would have its widgets repeated in DrawOrder.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void UIPanel::OnDisable() { std::erase(EnabledPanels(), this); }

void UIPanel::Register() {
  TypeBuilder<UIPanel> b("UIPanel", Behaviour::StaticType);
  b.Factory()
      .Field("clipping", &UIPanel::clipping)
      .Field("clipOffset", &UIPanel::clipOffset)
      .Field("clipSoftness", &UIPanel::clipSoftness);
  ui_detail::Property(b.info(), "depth", &UIPanel::depth, &UIPanel::set_depth);
  ui_detail::Property(b.info(), "alpha", &UIPanel::alpha, &UIPanel::set_alpha);
}

// ---- UIRoot -----------------------------------------------------------------------------

int UIRoot::activeHeight() const {
  if (scalingStyle == UIScaling::Flexible) {
    int h = Screen::height();
    // With limits of 600 and 900, a screen height of 480 gives 600, 720 stays and 1080 gives 900.
    // The other scaling styles ignore the screen and use manualHeight.
    if (h < minimumHeight) return minimumHeight;
    if (h > maximumHeight) return maximumHeight;
    return h;
  }
  return manualHeight;
}

float UIRoot::pixelSizeAdjustment() const {
  int h = Screen::height();
  // UI units per screen pixel: an active height of 720 on a 1080 screen gives about 0.667. A
  // height of 0 gives 1, which avoids the division.
  return h > 0 ? static_cast<float>(activeHeight()) / static_cast<float>(h) : 1.0f;
}

void UIRoot::Register() {
  TypeBuilder<UIRoot>("UIRoot", Behaviour::StaticType)
      .Factory()
      .Field("scalingStyle", &UIRoot::scalingStyle)
      .Field("manualWidth", &UIRoot::manualWidth)
      .Field("manualHeight", &UIRoot::manualHeight)
      .Field("minimumHeight", &UIRoot::minimumHeight)
      .Field("maximumHeight", &UIRoot::maximumHeight)
      .Field("fitWidth", &UIRoot::fitWidth)
      .Field("fitHeight", &UIRoot::fitHeight);
}

}  // namespace lt
