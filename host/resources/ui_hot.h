// The four UI components that fill their UI element from the bundles once, when created:
//   UIHotAudio   (audioPath)      just before its first frame: the play-sound component's clip
//   UIHotFont    (fontPath)       the label's bitmap font, from the font template in "res"
//   UIHotSprite  (atlasName, saveSpriteName)  an unset sprite's atlas and sprite name
//   UIHotTexture (texture_name)   an unset texture's main texture, from "image_<name>.png"
//
// Atlases and fonts live as components on object templates; each such template is built once
// (inactive, surviving scene changes) and its component shared by every element that asks.
// Unloading unused assets (a scene load, Helper.ClearObjMemory) destroys a built template whose
// component no element or script holds any more; the next element that asks builds it again.
#pragma once

#include <string>

#include "engine/scene/component.h"

namespace lt {

class UIAtlas;
class UIFont;

class UIHotAudio : public Behaviour {
  LT_OBJECT(UIHotAudio)
 public:
  std::string audioPath;
  void Start() override;
};

class UIHotFont : public Behaviour {
  LT_OBJECT(UIHotFont)
 public:
  std::string fontPath;
  void Awake() override;
};

class UIHotSprite : public Behaviour {
  LT_OBJECT(UIHotSprite)
 public:
  std::string atlasName;
  std::string saveSpriteName;
  void Awake() override;
};

class UIHotTexture : public Behaviour {
  LT_OBJECT(UIHotTexture)
 public:
  std::string texture_name;
  void Awake() override;
};

// The UI font component of the object template `pathName` in the "res" bundle, or none.
UIFont* LoadResourceFont(const std::string& pathName);
// The atlas component of the atlas template read by ReadAtlas(atlasName), or none.
UIAtlas* LoadAtlas(const std::string& atlasName);
// Forgets the built templates (tests; a new content version).
void ClearUIHotCache();

void RegisterUIHotTypes();

}  // namespace lt
