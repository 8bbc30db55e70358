// Camera rigs from templates: the registered fields, references to objects of the same tree
// included, are set from the JSON form and follow the clone; a template's shake starts idle.
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/template.h"
#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "host/camera/camera_controller.h"
#include "host/camera/register_camera.h"
#include "host/camera/shadow_camera.h"
#include "host/camera/shake_camera_sphere_comp.h"

namespace lt {
namespace {

// Builds a camera rig from JSON text and checks that every clone is wired to itself. The fixture
// registers the host components, silences console output and makes a world. The test then decodes
// the rig once and instantiates it twice, running the same field checks on both clones. Stepping
// the world afterwards lets Start run, which adds the collider and body that the last checks look
// for.
constexpr const char* kShadowRig = R"({
  "root": {
    "name": "ShadowRig",
    "components": [
      {"type": "Camera", "fields": {"fieldOfView": 30}},
      {"type": "ShadowCamera", "fields": {"sc_": "", "projector_": "Proj", "distance_": 8.5, "alpha_": 0.5}},
      {"type": "ShakeCameraSphereComp", "fields": {"range_": 0.25}},
      {"type": "CameraController", "fields": {"distance_temp_": 12, "betaSpeed_": 90, "colliderType": 1}}
    ],
    "children": [{"name": "Proj", "components": [{"type": "Projector"}]}]
  }
})";

class CameraTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCameraHost();
    // The call hands back the sink it replaces, which TearDown needs in order to restore logging
    // for later tests.
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    world_ = std::make_unique<World>();
  }
  void TearDown() override {
    // The world goes first, so whatever its objects log while being destroyed still reaches the
    // silent sink.
    world_.reset();
    Debug::SetConsoleSink(previous_sink_);
  }
  std::unique_ptr<World> world_;
  ConsoleSink previous_sink_;
};

TEST_F(CameraTemplateTest, ReferencesInsideTheTemplatePointIntoEachClone) {
  Handle<Template> tpl = Template::Decode(kShadowRig, "shadow_rig");
  ASSERT_TRUE(tpl);
  Handle<GameObject> a = InstantiateOrThrow(*tpl);
  Handle<GameObject> b = InstantiateOrThrow(*tpl);
  ASSERT_TRUE(a && b);
  // Checking both clones against their own components is what catches a shared reference: if b
  // pointed at a's camera, its comparison would fail although a's passed.
  for (GameObject* go : {a.get(), b.get()}) {
    auto* shadow = go->GetComponent<ShadowCamera>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->sc_.get(), go->GetComponent<Camera>()) << "the root's camera";
    ASSERT_TRUE(shadow->projector_);
    EXPECT_EQ(shadow->projector_->gameObject(), go->transform()->Find("Proj")->gameObject()) << "the child's projector";
    EXPECT_FLOAT_EQ(shadow->distance_, 8.5f);
    EXPECT_FLOAT_EQ(shadow->alpha_, 0.5f);
    EXPECT_FLOAT_EQ(shadow->beta_, 3.63f) << "a field the template leaves out keeps its initial value";
    EXPECT_FALSE(shadow->hero_);
    auto* shake = go->GetComponent<ShakeCameraSphereComp>();
    ASSERT_NE(shake, nullptr);
    EXPECT_FALSE(shake->enabled()) << "a shake is idle until enabled";
    EXPECT_FLOAT_EQ(shake->range_, 0.25f);
    auto* cc = go->GetComponent<CameraController>();
    ASSERT_NE(cc, nullptr);
    EXPECT_FLOAT_EQ(cc->distance_temp_, 12);
    EXPECT_EQ(cc->colliderType, 1);
  }
  // A single step of a thirtieth of a second is enough for Start; the components looked up below
  // are not in the template.
  world_->Step(1.0f / 30);  // Start: the fade rod is set up
  EXPECT_NE(a->GetComponent("BoxCollider"), nullptr);
  EXPECT_NE(a->GetComponent("Rigidbody"), nullptr);
}

}  // namespace
}  // namespace lt
