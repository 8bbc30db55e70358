/*
 * Checks the functions that turn the path a script asks for into a bundle name and an asset name.
 * They are called directly, with no manager, catalogue or files involved. The split readers go
 * through one table of expected results, while names used whole and the suffix rules for general
 * resources have tests of their own.
 */
#include "host/resources/hot_res_naming.h"

#include <gtest/gtest.h>

namespace lt::res {
namespace {

using Namer = std::optional<AssetName> (*)(const std::string&);

TEST(HotResNamingTest, NamingTable) {
  struct Case {
    const char* read;
    Namer namer;
    const char* path;
    const char* bundle;  // nullptr: no name
    const char* asset;
  };
  // The first folder after the prefix picks the bundle and the last segment is the asset, so
  // "ui/Bag/Sub/Item" gives ui_bag and Item, with Sub dropped. UI and atlas assets keep their
  // case; image, model and tile assets are lowercased. With no folder, the file name serves as
  // both, and for models that includes the added suffix: "models/hero01" gives model_hero01.tpl.
  const Case cases[] = {
      {"ReadUI", UIName, "2D/ui/Login/LoginPanel", "ui_login", "LoginPanel"},
      {"ReadUI", UIName, "ui/Login/LoginPanel", "ui_login", "LoginPanel"},
      {"ReadUI", UIName, "ui/Bag/Sub/Item", "ui_bag", "Item"},
      {"ReadUI", UIName, "ui/Single", "ui_single", "Single"},
      {"ReadUI", UIName, "ui/", nullptr, nullptr},
      {"ReadUI", UIName, "2d", nullptr, nullptr},
      {"ReadAtlas", AtlasName, "uiatlases/Common/CommonAtlas", "atlas_common", "CommonAtlas"},  // 10-character prefix
      {"ReadAtlas", AtlasName, "2D/uiatlases/Common/CommonAtlas", "atlas_common", "CommonAtlas"},
      {"ReadImage", ImageName, "image/icon_01.png", "image_icon_01.png", "icon_01.png"},
      {"ReadImage", ImageName, "Image/Items/Sword.png", "image_items", "sword.png"},
      {"ReadImage", ImageName, "noslash", nullptr, nullptr},
      {"ReadModel", ModelName, "Models/Hero/Hero01", "model_hero", "hero01.tpl"},
      {"ReadModel", ModelName, "models/hero01", "model_hero01.tpl", "hero01.tpl"},
      {"ReadModel", ModelName, "models/hero/hero01.tpl", "model_hero", "hero01.tpl"},
      {"ReadModel", ModelName, "models", nullptr, nullptr},
      {"ReadTile2D", Tile2DName, "Map01/Grass", "tiles_map01", "grass"},
      {"ReadTile2D", Tile2DName, "Map01/a/Grass", "tiles_map01", "grass"},
      {"ReadTile2D", Tile2DName, "grass", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.read) + " " + c.path);
    auto n = c.namer(c.path);
    if (!c.bundle) {
      EXPECT_FALSE(n);
      continue;
    }
    // Stops here when no name came back, since the next lines dereference it.
    ASSERT_TRUE(n);
    EXPECT_EQ(n->bundle, c.bundle);
    EXPECT_EQ(n->asset, c.asset);
  }
}

// These names are not split at slashes: "Fx/Fire" stays whole behind the fx_ prefix. A scene name
// that already ends in .scene does not get the suffix twice.
TEST(HotResNamingTest, WholeNameReads) {
  EXPECT_EQ(SoundName("Hit").bundle, "sound_hit");
  EXPECT_EQ(SoundName("Hit").asset, "hit");
  EXPECT_EQ(FxName("Fx/Fire").bundle, "fx_fx/fire.tpl");
  EXPECT_EQ(FxName("Fx/Fire").asset, "fx/fire.tpl");
  EXPECT_EQ(SceneBundleName("Town"), "scene_town.scene");
  EXPECT_EQ(SceneBundleName("town.scene"), "scene_town.scene");
}

TEST(HotResNamingTest, ResourceSuffixRules) {
  struct Case {
    const char* name;
    const char* asset;
  };
  // A .lua name keeps its extension and gains .bytes, whereas a name already ending in .tpl is
  // left as it is.
  for (const Case& c :
       {Case{"font/3620font", "assets/temp/res/font/3620font.txt"},
        Case{"cfg/main.lua", "assets/temp/res/cfg/main.lua.bytes"}, Case{"UI/Panel", "assets/temp/res/ui/panel.tpl"},
        Case{"ui/panel.tpl", "assets/temp/res/ui/panel.tpl"}}) {
    EXPECT_EQ(ResourceAssetName(c.name), c.asset) << c.name;
  }
}

}  // namespace
}  // namespace lt::res
