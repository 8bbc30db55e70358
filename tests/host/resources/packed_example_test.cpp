// The example game's content as the build packed it, read back through HotResManager: the
// catalogue is built from the packaged version.xml and abcode.txt the way the comparison does
// for a fresh installation (packaged files read in place, pack archives unpacked into the
// persistent data directory), then every asset kind is read with the host's naming.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "engine/assets/asset.h"
#include "engine/io/paths.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "host/boot/pack_archive.h"
#include "host/resources/hot_res_manager.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;

class PackedExampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = lt::test::MakeTempDir("lanthorn-packed-example");
    Paths::Configure(LANTHORN_EXAMPLE_PACKAGED, (root_ / "persistent").string(), root_.string());
    world_ = std::make_unique<World>();
    RegisterAssetTypes();
    RegisterUITypes();
    HotResManager::Reset();
    LoadCatalogue();
  }
  void TearDown() override {
    HotResManager::Reset();
    world_->Shutdown();
    world_.reset();
    fs::remove_all(root_);
  }

  void LoadCatalogue() {
    const fs::path packaged = LANTHORN_EXAMPLE_PACKAGED;
    std::istringstream abcode(ReadAll(packaged / "abcode.txt"));
    for (std::string line; std::getline(abcode, line);) {
      auto comma = line.find(',');
      if (comma != std::string::npos && line.find(',', comma + 1) == std::string::npos)
        HotResManager::abcodes[line.substr(0, comma)] = line.substr(comma + 1);
    }
    pugi::xml_document doc;
    const fs::path manifest = packaged / HotResManager::DecodePackagedFileName("version.xml");
    ASSERT_TRUE(doc.load_file(manifest.c_str())) << manifest;
    for (pugi::xml_node n : doc.child("root").children()) {
      if (std::string(n.attribute("type").value()) == "channel") continue;
      HotResManager::Item item;
      item.type = n.attribute("type").value();
      item.name = n.attribute("name").value();
      item.ver = n.attribute("ver").as_int();
      item.pack = n.attribute("pack").as_int();
      item.zipType = n.attribute("zip").as_int();
      item.md5 = n.attribute("md5").value();
      item.md5zip = n.attribute("md5zip").value();
      item.size = n.attribute("size").as_int();
      if (item.zipType == 0) {
        item.path = ePath_Packaged;
      } else {
        const fs::path archive = packaged / HotResManager::DecodePackagedFileName(item.name + ".zip");
        DecompressFileLZMA(archive.string(), Paths::persistentDir() + "/" + item.name);
        item.path = ePath_PersistantDataPath;
        item.zipStatus = eZipStatus_Finish;
      }
      HotResManager::items[item.name] = item;
    }
  }

  fs::path root_;
  std::unique_ptr<World> world_;
};

TEST_F(PackedExampleTest, CatalogueOfThePackagedManifest) {
  std::vector<std::string> names;
  for (const auto& [name, item] : HotResManager::items) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"image_logo.png", "lua", "pb", "res", "sound_hit", "ui_login"}));
  const auto& items = HotResManager::items;
  EXPECT_EQ(items.at("res").zipType, 1) << "unpacked before hand-over";
  EXPECT_EQ(items.at("ui_login").zipType, 2);
  EXPECT_EQ(items.at("sound_hit").zipType, 3);
  EXPECT_EQ(items.at("lua").type, "lua");
  EXPECT_EQ(items.at("ui_login").type, "ui");
  EXPECT_EQ(HotResManager::DecodePackagedFileName("lua"), "lua.bin") << "stored under another name";
  for (const auto& [name, item] : items) {
    EXPECT_EQ(item.ver, 1) << name;
    EXPECT_EQ(item.pack, 0) << name;
    EXPECT_EQ(item.md5.size(), 32u) << name;
    EXPECT_EQ(item.md5zip.size(), item.zipType > 0 ? 32u : 0u) << name;
    const fs::path file = item.path == ePath_Packaged
                              ? fs::path(LANTHORN_EXAMPLE_PACKAGED) / HotResManager::DecodePackagedFileName(name)
                              : fs::path(Paths::persistentDir()) / name;
    EXPECT_EQ(static_cast<uintmax_t>(item.size), fs::file_size(file)) << name;
  }
}

TEST_F(PackedExampleTest, EveryAssetKindThroughItsRead) {
  HotResManager::Cache();
  ASSERT_TRUE(HotResManager::Pb_() && HotResManager::Lua_() && HotResManager::Resource_());

  // Scripts, named without ".lua", byte for byte the game's sources.
  const fs::path lua = fs::path(LANTHORN_SOURCE_DIR) / "examples/game/lua";
  for (const char* script : {"Main", "SceneManager", "EntityModule"})
    EXPECT_EQ(HotResManager::ReadLua(script), ReadAll(lua / (std::string(script) + ".lua"))) << script;
  EXPECT_FALSE(HotResManager::ReadLua("Main.lua.missing"));

  // The descriptor set compiled at build time.
  auto pb = HotResManager::ReadPb("game.pb");
  ASSERT_TRUE(pb);
  EXPECT_EQ(*pb, ReadAll(LANTHORN_EXAMPLE_DESCRIPTOR));
  EXPECT_NE(pb->find("LoginRequest"), std::string::npos);

  // The template, a late-unpacked archive, through both forms of the UI path.
  Handle<Template> panel = HotResManager::ReadUI(std::string("2D/ui/Login/LoginPanel"));
  ASSERT_TRUE(panel);
  EXPECT_TRUE(HotResManager::ReadUI(std::string("ui/Login/LoginPanel")));
  Handle<GameObject> obj = InstantiateOrThrow(*panel);
  EXPECT_EQ(obj->name(), "LoginPanel");
  Transform* title = obj->transform()->Find("Title");
  ASSERT_NE(title, nullptr);
  UILabel* label = title->gameObject()->GetComponent<UILabel>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "登录");
  ASSERT_NE(obj->transform()->Find("LoginButton/Label"), nullptr);

  // The texture, packaged in place.
  Handle<Texture2D> logo = HotResManager::ReadImage(std::string("image/logo.png"));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width(), 8);
  EXPECT_EQ(logo->height(), 8);

  // The sound: 400 frames at 8 kHz.
  Handle<AudioClip> hit = HotResManager::ReadSound(std::string("Hit"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->frequency(), 8000);
  EXPECT_EQ(hit->samples(), 400);
  EXPECT_FLOAT_EQ(hit->length(), 0.05f);

  // The resource bundle's font description, a text asset that decodes as a bitmap font.
  Handle<TextAsset> font = HotResManager::ReadResource<TextAsset>(std::string("font/3620font"));
  ASSERT_TRUE(font);
  Handle<Font> decoded = Font::Decode(font->text(), "3620font");
  EXPECT_EQ(decoded->size(), 20);
  EXPECT_EQ(decoded->glyphCount(), 4u);

  // Every bundle is now open and stays open.
  for (const char* b : {"lua", "pb", "res", "ui_login", "image_logo.png", "sound_hit"})
    EXPECT_TRUE(HotResManager::IsBundleLoaded(std::string(b))) << b;
}

}  // namespace
}  // namespace lt
