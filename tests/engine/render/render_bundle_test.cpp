// Meshes and materials packed in a bundle beside a template that names them: the template read
// from the bundle instantiates with its mesh filter, renderer materials (in order) and skinned
// mesh filled from that bundle; a clone keeps them; a name the bundle lacks is an error that
// names the template, the object and the slot, and builds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/assets/bundle_assets.h"
#include "engine/assets/template.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/render/render_types.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

namespace fs = std::filesystem;

// Writes a real bundle file into a fresh temporary directory for each test, then opens it and
// loads from it. Pack puts in the same mesh and two materials each time and varies only the
// template JSON, so a test decides which names the template asks for and whether the bundle can
// answer them. Instantiation goes into the world that SceneTest provides, and the failure test
// counts that world's roots before and after.
class RenderBundleTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterRenderTypes();
    std::string tmpl = (fs::temp_directory_path() / "lanthorn-render-XXXXXX").string();
    // mkdtemp rewrites the trailing X characters in place, so it needs this writable buffer, and
    // dir_ may be taken from the string only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // With an error_code a failed delete is not thrown, so the base TearDown still runs.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    SceneTest::TearDown();
  }
  Handle<Bundle> Pack(const std::string& templateJson) {
    BundleWriter w;
    // Vertices are flat triples: (0,0,0), (2,0,0) and (0,3,0). That gives 3 vertices, 1 triangle
    // and bounds of size (2,3,0), the numbers the first test expects.
    w.AddBytes("model_rock/rock.mesh", AssetKind::Mesh, R"({"vertices": [0,0,0, 2,0,0, 0,3,0], "triangles": [0,1,2]})");
    w.AddBytes("model_rock/stone.mat", AssetKind::Material, R"({"shader": "Diffuse", "color": [0.5, 0.5, 0.5, 1]})");
    // The render queue of 3100 is how the tests recognise moss in a material slot.
    w.AddBytes("model_rock/moss.mat", AssetKind::Material, R"({"shader": "Transparent/Diffuse", "renderQueue": 3100})");
    w.AddBytes("model_rock/Rock.tpl", AssetKind::Template, templateJson);
    const std::string path = (dir_ / "model_rock").string();
    w.Write(path);
    return Bundle::OpenOrThrow(path);
  }
  fs::path dir_;
};

// The mesh is named both as "rock" and as "rock.mesh", so lookup has to work with and without the
// extension.
constexpr const char* kRock = R"({"root": {"name": "Rock", "components": [
    {"type": "MeshFilter", "assets": {"sharedMesh": "rock"}},
    {"type": "MeshRenderer", "fields": {"sortingOrder": 4},
     "assets": {"sharedMaterials[0]": "stone", "sharedMaterials[1]": "moss"}}],
  "children": [{"name": "Body", "components": [
    {"type": "SkinnedMeshRenderer", "assets": {"sharedMesh": "rock.mesh", "sharedMaterial": "moss"}}]}]}})";

TEST_F(RenderBundleTest, ATemplateFindsItsMeshesAndMaterialsInItsBundle) {
  Handle<Bundle> b = Pack(kRock);
  Handle<Template> tpl = LoadAsset<Template>(*b, "Rock");
  ASSERT_TRUE(tpl);
  Handle<GameObject> rock = Instantiate(*tpl);
  ASSERT_TRUE(rock) << (errors.empty() ? "" : errors.front());
  auto* filter = rock->GetComponent<MeshFilter>();
  auto* renderer = rock->GetComponent<MeshRenderer>();
  ASSERT_TRUE(filter && renderer);
  ASSERT_NE(filter->sharedMesh(), nullptr);
  EXPECT_EQ(filter->sharedMesh()->vertexCount(), 3);
  ASSERT_EQ(renderer->materialCount(), 2u);
  EXPECT_EQ(renderer->sharedMaterials()[0]->shader()->name(), "Diffuse");
  EXPECT_EQ(renderer->sharedMaterials()[1]->renderQueue(), 3100);
  EXPECT_EQ(renderer->sortingOrder, 4);
  EXPECT_EQ(renderer->bounds().size(), Vector3(2, 3, 0));
  auto* skinned = rock->GetComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(skinned->sharedMesh()->triangleCount(), 1);
  EXPECT_EQ(skinned->sharedMaterial()->renderQueue(), 3100);

  // A clone of the live object keeps the same assets, materials in order.
  Handle<GameObject> copy = Instantiate(rock.get());
  ASSERT_TRUE(copy);
  auto* r2 = copy->GetComponent<MeshRenderer>();
  // Fatal on a mismatch, because the next check indexes slot 1.
  ASSERT_EQ(r2->materialCount(), 2u);
  EXPECT_EQ(r2->sharedMaterials()[1], renderer->sharedMaterials()[1]);
  EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh(), filter->sharedMesh());
}

TEST_F(RenderBundleTest, AnAssetTheBundleLacksIsAnErrorAndBuildsNothing) {
  Handle<Bundle> b = Pack(R"({"root": {"name": "Rock", "children": [{"name": "Body", "components": [
      {"type": "MeshRenderer", "assets": {"sharedMaterials[1]": "lava"}}]}]}})");
  Handle<Template> tpl = LoadAsset<Template>(*b, "Rock");
  ASSERT_TRUE(tpl);
  const size_t before = world->roots().size();
  // Caught by hand instead of with EXPECT_THROW, so that the message can be searched for the path,
  // the slot and the missing name.
  try {
    InstantiateOrThrow(*tpl);
    ADD_FAILURE() << "instantiated";
  } catch (const AssetError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("Rock/Body"), std::string::npos) << what;
    EXPECT_NE(what.find("sharedMaterials[1]"), std::string::npos) << what;
    EXPECT_NE(what.find("lava"), std::string::npos) << what;
  }
  // An unchanged count shows that no half-built Rock was left among the roots.
  EXPECT_EQ(world->roots().size(), before);
}

}  // namespace
}  // namespace lt::test
