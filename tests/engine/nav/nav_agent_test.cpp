// Agents on a baked floor, stepped with a fixed delta: more agents than the crowd first holds
// (it grows and keeps their walks), agents destroyed mid-walk, data removed under walking
// agents, and a destination across a gap (partial path) that still ends.
#include <gtest/gtest.h>

#include "engine/nav/nav_mesh.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lt {
namespace {

class NavAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterNavTypes();
    // Two floors with a 5 m gap: x -20..0 and 5..20.
    std::vector<Vector3> v{{-20, 0, -20}, {-20, 0, 20}, {0, 0, 20},  {0, 0, -20},
                           {5, 0, -20},   {5, 0, 20},   {20, 0, 20}, {20, 0, -20}};
    NavMesh::AddNavMeshData(NavMeshData::Bake(v, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, {}));
  }
  void TearDown() override { NavMesh::RemoveAllNavMeshData(); }

  NavMeshAgent* Agent(Vector3 at) {
    objects_.push_back(GameObject::Create("agent"));
    objects_.back()->transform()->set_position(at);
    NavMeshAgent* a = objects_.back()->AddComponent<NavMeshAgent>();
    a->speed = 6;
    a->acceleration = 60;
    a->radius = 0;
    return a;
  }
  // Steps until no agent has a path; the number of frames taken (or -1 past `limit`).
  int Walk(const std::vector<NavMeshAgent*>& agents, int limit = 2000) {
    for (int f = 0; f < limit; ++f) {
      bool any = false;
      for (NavMeshAgent* a : agents) any = any || a->hasPath();
      if (!any) return f;
      NavMesh::UpdateAgents(0.0333f);
    }
    return -1;
  }

  static Vector3 End(int i) { return {-18.0f + (i % 15), 0, 2.0f + (i / 15) * 0.5f}; }

  World world_;
  std::vector<Handle<GameObject>> objects_;
};

TEST_F(NavAgentTest, ManyAgentsKeepTheirWalksWhenTheCrowdGrows) {
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 300; ++i) {
    NavMeshAgent* a = Agent({-18.0f + (i % 15), 0, -18.0f + (i / 15) * 0.5f});
    ASSERT_TRUE(a->isOnNavMesh()) << i;
    // Each its own end: agents ending on one point would push each other off it.
    ASSERT_TRUE(a->SetDestination(End(i))) << i;
    agents.push_back(a);
  }
  ASSERT_GE(Walk(agents), 0);
  for (size_t i = 0; i < agents.size(); ++i)
    EXPECT_LT(Vector3::Distance(agents[i]->transform()->position(), End(static_cast<int>(i))), 0.2f) << i;
}

TEST_F(NavAgentTest, PartialPathsEndAndDeltaZeroOrNegativeMovesNothing) {
  NavMeshAgent* a = Agent({-10, 0, 0});
  ASSERT_TRUE(a->SetDestination({12, 0, 0}));
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
  const Vector3 start = a->transform()->position();
  NavMesh::UpdateAgents(0);
  NavMesh::UpdateAgents(-1);
  EXPECT_EQ(a->transform()->position(), start);
  // A huge delta is clamped: one step moves at most speed x the clamp.
  NavMesh::UpdateAgents(100);
  EXPECT_LE(Vector3::Distance(a->transform()->position(), start), a->speed * kMaxNavDelta + 1e-3f);
  ASSERT_GE(Walk({a}), 0);
  EXPECT_GT(a->transform()->position().x, -1.5f);
  EXPECT_LT(a->transform()->position().x, 0.0f);
}

TEST_F(NavAgentTest, DestroyedAgentsAndRemovedDataLeaveNoDanglingWalker) {
  NavMeshAgent* a = Agent({-10, 0, 0});
  NavMeshAgent* b = Agent({-12, 0, 0});
  ASSERT_TRUE(a->SetDestination({-10, 0, 15}));
  ASSERT_TRUE(b->SetDestination({-12, 0, 15}));
  for (int i = 0; i < 10; ++i) NavMesh::UpdateAgents(0.0333f);
  DestroyImmediate(objects_[0].get());
  objects_.erase(objects_.begin());
  for (int i = 0; i < 10; ++i) NavMesh::UpdateAgents(0.0333f);
  NavMesh::RemoveAllNavMeshData();
  EXPECT_FALSE(b->isOnNavMesh());
  EXPECT_FALSE(b->hasPath());
  NavMesh::UpdateAgents(0.0333f);
  // New data puts the waiting agent back on it.
  std::vector<Vector3> v{{-20, 0, -20}, {-20, 0, 20}, {0, 0, 20}, {0, 0, -20}};
  NavMesh::AddNavMeshData(NavMeshData::Bake(v, {0, 1, 2, 0, 2, 3}, {}));
  EXPECT_TRUE(b->isOnNavMesh());
  EXPECT_TRUE(b->SetDestination({-5, 0, 5}));
  EXPECT_GE(Walk({b}), 0);
}

}  // namespace
}  // namespace lt
