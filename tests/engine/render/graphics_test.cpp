// Recorded mesh draws: the record keeps the previous and the current frame only, a draw
// without a mesh or a material records nothing, and the skybox reads nil once destroyed.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/render/graphics.h"

namespace lt {
namespace {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = MutableTimeState().frameCount;
    Graphics::ClearRecordedDraws();
  }
  void TearDown() override {
    Graphics::ClearRecordedDraws();
    MutableTimeState().frameCount = saved_;
  }
  void AtFrame(int f) { MutableTimeState().frameCount = f; }
  int saved_ = 0;
  Handle<Mesh> mesh_ = Mesh::Create();
  Handle<Material> material_ = Material::Create(nullptr);
};

TEST_F(GraphicsTest, RecordHoldsThePreviousAndCurrentFrame) {
  AtFrame(10);
  Graphics::DrawMesh(mesh_.get(), Vector3(1, 2, 3), Quaternion::identity(), material_.get(), 4);
  Graphics::DrawMesh(nullptr, Vector3(), Quaternion::identity(), material_.get(), 0);
  Graphics::DrawMesh(mesh_.get(), Vector3(), Quaternion::identity(), nullptr, 0);
  AtFrame(11);
  Graphics::DrawMesh(mesh_.get(), Vector3(), Quaternion::identity(), material_.get(), 0);
  std::vector<DrawMeshCall> draws = Graphics::recordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].frame, 10);
  EXPECT_EQ(draws[0].layer, 4);
  EXPECT_EQ(draws[0].position.z, 3);
  EXPECT_EQ(draws[1].frame, 11);
  // Frames without draws age the record too: at 12 only frame 11 is left, at 13 nothing.
  AtFrame(12);
  EXPECT_EQ(Graphics::recordedDraws().size(), 1u);
  AtFrame(13);
  EXPECT_TRUE(Graphics::recordedDraws().empty());
  AtFrame(20);
  Graphics::DrawMesh(mesh_.get(), Vector3(), Quaternion::identity(), material_.get(), 0);
  EXPECT_EQ(Graphics::recordedDraws().size(), 1u);
  EXPECT_EQ(Graphics::drawCount(), 3);
}

TEST_F(GraphicsTest, DestroyedSkyboxReadsNil) {
  RenderSettings::set_skybox(material_);
  EXPECT_EQ(RenderSettings::skybox(), material_.get());
  DestroyImmediate(material_.get());
  EXPECT_EQ(RenderSettings::skybox(), nullptr);
  RenderSettings::set_skybox(nullptr);
}

}  // namespace
}  // namespace lt
