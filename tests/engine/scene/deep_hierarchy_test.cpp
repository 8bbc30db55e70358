// Hierarchy shapes far past what recursion or per-call list searches survive: a chain 100 000
// deep and scenes of 100 000 roots or siblings, driven through every walk the scene graph has
// (parenting, world positions, Find, activation, components in children and parents,
// destruction). No timings are asserted: a quadratic walk or a recursion shows up as a test
// that does not finish or a stack overflow (ASan build).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/assets/template.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

constexpr int kDeep = 100000;

TEST_F(SceneTest, ChainOfAHundredThousandEveryWalk) {
  std::vector<Handle<GameObject>> chain;
  chain.push_back(Make("n0"));
  for (int i = 1; i < kDeep; ++i) {
    Handle<GameObject> g = GameObject::Create("n" + std::to_string(i));
    g->transform()->set_localPosition({0, 1, 0});
    g->transform()->SetParent(chain.back()->transform(), false);
    chain.push_back(g);
  }
  Transform* root = chain.front()->transform();
  Transform* leaf = chain.back()->transform();
  Recorder* deepest = Add(chain.back().get(), "leaf");
  EXPECT_EQ(leaf->root(), root);
  EXPECT_TRUE(leaf->IsChildOf(root));

  root->set_position({5, 0, 0});
  Vector3 p = leaf->position();
  EXPECT_NEAR(p.x, 5.0f, 1e-3f);
  EXPECT_NEAR(p.y, kDeep - 1, 1.0f);
  root->set_position({7, 0, 0});
  EXPECT_NEAR(leaf->position().x, 7.0f, 1e-3f) << "the cached world values follow a move of the root";
  root->set_localRotation(Quaternion::Euler(0, 0, 90));
  EXPECT_NEAR(leaf->position().x, 7.0f - (kDeep - 1), 2.0f);

  EXPECT_EQ(GameObject::Find("n" + std::to_string(kDeep - 1)), chain.back().get());
  EXPECT_EQ(chain.front()->GetComponentInChildren(Recorder::StaticType), deepest);
  EXPECT_EQ(chain.back()->GetComponentInParent(Transform::StaticType), leaf);
  EXPECT_EQ(chain.front()->Subtree(false).size(), static_cast<size_t>(kDeep));

  Take();
  chain.front()->SetActive(false);
  EXPECT_FALSE(chain.back()->activeInHierarchy());
  EXPECT_EQ(Take(), (Lines{"leaf.OnDisable"}));
  chain.front()->SetActive(true);
  EXPECT_TRUE(chain.back()->activeInHierarchy());
  EXPECT_EQ(Take(), (Lines{"leaf.OnEnable"}));

  Handle<GameObject> watchLeaf = chain.back();
  chain.resize(1);
  DestroyImmediate(chain.front().get());
  EXPECT_FALSE(watchLeaf);
  EXPECT_EQ(Take(), (Lines{"leaf.OnDisable", "leaf.OnDestroy"}));
  EXPECT_TRUE(world->roots().empty());
}

TEST_F(SceneTest, ReleasingADeepChainThatWasNeverDestroyedDoesNotRecurse) {
  // Without a World the objects are nobody's roots: the chain lives only through its handles.
  world.reset();
  {
    Handle<GameObject> top = GameObject::Create("top");
    Handle<GameObject> prev = top;
    for (int i = 0; i < kDeep; ++i) {
      Handle<GameObject> g = GameObject::Create("c");
      g->transform()->SetParent(prev->transform(), false);
      prev = g;
    }
  }
  world = std::make_unique<World>();
}

// Roots and siblings kept in O(1) lists must still read in the order the scene graph
// promises: a seeded mix of adds, removals at the front, back and middle, and moves to the
// first and last place, checked against a plain list after every step.
TEST_F(SceneTest, RootAndChildOrdersFollowAPlainListModel) {
  std::mt19937 rng(7);
  Handle<GameObject> parent = Make("parent");
  std::vector<Handle<GameObject>> kids, roots{parent};
  int next = 0;
  auto check = [&] {
    ASSERT_EQ(parent->transform()->childCount(), static_cast<int>(kids.size()));
    const auto& view = parent->transform()->children();
    ASSERT_EQ(view.size(), kids.size());
    for (size_t i = 0; i < kids.size(); ++i) {
      ASSERT_EQ(view[i], kids[i]->transform());
      ASSERT_EQ(parent->transform()->GetChild(static_cast<int>(i)), kids[i]->transform());
      ASSERT_EQ(kids[i]->transform()->GetSiblingIndex(), static_cast<int>(i));
    }
    ASSERT_EQ(world->roots().size(), roots.size());
    for (size_t i = 0; i < roots.size(); ++i) {
      ASSERT_EQ(world->roots()[i].raw(), roots[i].raw());
      ASSERT_EQ(roots[i]->transform()->GetSiblingIndex(), static_cast<int>(i));
    }
  };
  for (int step = 0; step < 4000; ++step) {
    int op = static_cast<int>(rng() % 9);
    auto pick = [&](auto& v) { return static_cast<size_t>(rng() % v.size()); };
    auto pickOtherRoot = [&] {  // any root but the parent
      size_t i = static_cast<size_t>(rng() % (roots.size() - 1));
      return roots[i] == parent ? roots.size() - 1 : i;
    };
    if (op <= 2 || kids.empty() || roots.size() < 2) {
      Handle<GameObject> g = Make("g" + std::to_string(next++));
      if (rng() % 2) {
        g->transform()->SetParent(parent->transform());
        kids.push_back(g);
      } else {
        roots.push_back(g);
      }
    } else if (op == 3) {  // destroy a child: first, last or any
      size_t i = rng() % 3 == 0 ? 0 : (rng() % 2 ? kids.size() - 1 : pick(kids));
      DestroyImmediate(kids[i].get());
      kids.erase(kids.begin() + static_cast<long>(i));
    } else if (op == 4) {  // destroy a root other than the parent
      size_t i = pickOtherRoot();
      DestroyImmediate(roots[i].get());
      roots.erase(roots.begin() + static_cast<long>(i));
    } else if (op == 5) {  // a child becomes a root (appended)
      size_t i = pick(kids);
      kids[i]->transform()->SetParent(nullptr);
      roots.push_back(kids[i]);
      kids.erase(kids.begin() + static_cast<long>(i));
    } else if (op == 6) {  // a root other than the parent becomes its last child
      size_t i = pickOtherRoot();
      roots[i]->transform()->SetParent(parent->transform());
      kids.push_back(roots[i]);
      roots.erase(roots.begin() + static_cast<long>(i));
    } else {  // first or last sibling, among children or roots
      bool first = op == 7;
      auto& list = rng() % 2 ? kids : roots;
      size_t i = pick(list);
      Handle<GameObject> g = list[i];
      if (first) {
        g->transform()->SetAsFirstSibling();
      } else {
        g->transform()->SetAsLastSibling();
      }
      list.erase(list.begin() + static_cast<long>(i));
      list.insert(first ? list.begin() : list.end(), g);
    }
    check();
    if (HasFatalFailure()) {
      ADD_FAILURE() << "after step " << step << " (operation " << op << ")";
      return;
    }
  }
}

// The cached world values against the same values composed afresh from the local ones up the
// parent chain, after a seeded mix of local edits and re-parentings at every depth (the
// cache's dirty rule must reach every descendant that a change moves, and only stale ones).
TEST_F(SceneTest, CachedWorldValuesMatchAFreshComposition) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-3, 3);
  std::vector<Handle<GameObject>> nodes;
  for (int i = 0; i < 40; ++i) {
    Transform* parent = i == 0 ? nullptr : nodes[rng() % nodes.size()]->transform();
    nodes.push_back(Make("n" + std::to_string(i), parent));
  }
  auto fresh = [](const Transform* t) {
    Matrix4x4 m = Matrix4x4::identity();
    std::vector<const Transform*> up;
    for (; t; t = t->parent()) up.push_back(t);
    for (auto it = up.rbegin(); it != up.rend(); ++it)
      m = m * Matrix4x4::TRS((*it)->localPosition(), (*it)->localRotation(), (*it)->localScale());
    return m.MultiplyPoint3x4(Vector3(0, 0, 0));
  };
  for (int step = 0; step < 600; ++step) {
    Transform* t = nodes[rng() % nodes.size()]->transform();
    switch (rng() % 5) {
      case 0:
        t->set_localPosition({u(rng), u(rng), u(rng)});
        break;
      case 1:
        t->set_localRotation(Quaternion::Euler(u(rng) * 30, u(rng) * 30, u(rng) * 30));
        break;
      case 2:
        t->set_localScale({1 + u(rng) / 6, 1 + u(rng) / 6, 1 + u(rng) / 6});
        break;
      case 3:
        t->set_position({u(rng), u(rng), u(rng)});
        break;
      default: {
        Transform* p = nodes[rng() % nodes.size()]->transform();
        if (p->IsChildOf(t)) p = nullptr;
        t->SetParent(p, rng() % 2 == 0);
      }
    }
    // Read a few values between changes too, so that partly clean trees are exercised.
    if (step % 3 == 0) (void)nodes[rng() % nodes.size()]->transform()->position();
    for (const Handle<GameObject>& n : nodes) {
      Vector3 cached = n->transform()->position(), expect = fresh(n->transform());
      ASSERT_NEAR(cached.x, expect.x, 1e-2f + 1e-3f * std::fabs(expect.x)) << "step " << step;
      ASSERT_NEAR(cached.y, expect.y, 1e-2f + 1e-3f * std::fabs(expect.y)) << "step " << step;
      ASSERT_NEAR(cached.z, expect.z, 1e-2f + 1e-3f * std::fabs(expect.z)) << "step " << step;
    }
  }
}

// The kept active-in-hierarchy flag against a walk up the parents, after seeded switches and
// re-parentings (handlers that switch objects from OnEnable/OnDisable included).
TEST_F(SceneTest, KeptActivityMatchesAWalkUp) {
  std::mt19937 rng(5);
  std::vector<Handle<GameObject>> nodes;
  for (int i = 0; i < 40; ++i) {
    Transform* parent = i == 0 ? nullptr : nodes[rng() % nodes.size()]->transform();
    nodes.push_back(Make("n" + std::to_string(i), parent));
  }
  for (int i = 0; i < 5; ++i) {
    Recorder* r = Add(nodes[static_cast<size_t>(i) * 7].get(), "r" + std::to_string(i));
    GameObject* other = nodes[static_cast<size_t>(i) * 7 + 3].get();
    r->hook = [other](Recorder*, const std::string& what) {
      if (what == "OnDisable") other->SetActive(!other->activeSelf());
    };
  }
  auto walk = [](const GameObject* g) {
    for (const Transform* t = g->transform(); t; t = t->parent())
      if (!t->gameObject()->activeSelf()) return false;
    return true;
  };
  for (int step = 0; step < 600; ++step) {
    GameObject* g = nodes[rng() % nodes.size()].get();
    if (rng() % 3 == 0) {
      Transform* p = nodes[rng() % nodes.size()]->transform();
      if (p->IsChildOf(g->transform())) p = nullptr;
      g->transform()->SetParent(p);
    } else {
      g->SetActive(!g->activeSelf());
    }
    for (const Handle<GameObject>& n : nodes) ASSERT_EQ(n->activeInHierarchy(), walk(n.get())) << "step " << step;
  }
  for (const Handle<GameObject>& n : nodes)
    for (Recorder* r : n->GetComponents<Recorder>()) r->hook = nullptr;
}

// Many roots and many siblings, created and destroyed in both orders.
TEST_F(SceneTest, AHundredThousandRootsAndSiblingsComeAndGo) {
  Handle<GameObject> parent = Make("parent");
  for (bool oldestFirst : {true, false}) {
    SCOPED_TRACE(oldestFirst ? "oldest first" : "newest first");
    std::vector<Handle<GameObject>> roots, kids;
    for (int i = 0; i < kDeep; ++i) {
      roots.push_back(GameObject::Create("r"));
      kids.push_back(Make("k", parent->transform()));
    }
    EXPECT_EQ(world->roots().size(), static_cast<size_t>(kDeep + 1));
    EXPECT_EQ(parent->transform()->childCount(), kDeep);
    EXPECT_EQ(kids[kDeep / 2]->transform()->GetSiblingIndex(), kDeep / 2);
    for (int i = 0; i < kDeep; ++i) {
      int at = oldestFirst ? i : kDeep - 1 - i;
      DestroyImmediate(roots[at].get());
      DestroyImmediate(kids[at].get());
    }
    EXPECT_EQ(world->roots().size(), 1u);
    EXPECT_EQ(parent->transform()->childCount(), 0);
  }
}

// Cloning a live chain walks, builds and frees a tree as deep as the chain.
TEST_F(SceneTest, CloningAChainOfAHundredThousand) {
  Handle<GameObject> top = Make("c0");
  top->set_layer(3);
  GameObject* prev = top.get();
  for (int i = 1; i < kDeep; ++i) {
    Handle<GameObject> g = Make("c" + std::to_string(i), prev->transform());
    g->set_layer(i % 7);
    g->transform()->set_localPosition({0, 1, 0});
    prev = g.get();
  }
  Recorder* leafRecorder = Add(prev, "leaf");
  leafRecorder->label = "leaf-copy";
  prev->SetActive(false);
  Take();

  Handle<GameObject> copy = Instantiate(top.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(world->roots().size(), 2u);
  EXPECT_EQ(copy->name(), "c0");
  EXPECT_EQ(copy->layer(), 3);
  std::vector<GameObject*> all = copy->Subtree(true);
  ASSERT_EQ(all.size(), static_cast<size_t>(kDeep));
  bool shape = true;
  for (int i = 0; i < kDeep && shape; ++i) {
    shape = all[i]->name() == "c" + std::to_string(i) && all[i]->layer() == (i == 0 ? 3 : i % 7) &&
            all[i]->transform()->childCount() == (i + 1 < kDeep ? 1 : 0);
  }
  EXPECT_TRUE(shape) << "the copy is a chain of the same names and layers, in order";
  GameObject* leaf = all.back();
  EXPECT_FALSE(leaf->activeSelf());
  auto* copied = leaf->GetComponent<Recorder>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->label, "leaf-copy");
  EXPECT_NEAR(leaf->transform()->position().y, kDeep - 1, 1.0f);
  EXPECT_TRUE(Take().empty()) << "an inactive leaf is not woken";
  DestroyImmediate(copy.get());
  EXPECT_EQ(world->roots().size(), 1u);
}

// A clone that cannot be made names the object at fault by its path and leaves nothing.
TEST_F(SceneTest, AFailedCloneNamesThePathAndLeavesNothing) {
  Handle<GameObject> a = Make("a");
  Handle<GameObject> b = Make("b", a->transform());
  Make("b2", a->transform());
  Handle<GameObject> c = Make("c", b->transform());
  c->AddComponent<Unregistered>();
  EXPECT_FALSE(Instantiate(a.get()));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("object \"a/b/c\""), std::string::npos) << errors[0];
  EXPECT_EQ(world->roots().size(), 1u);
}

}  // namespace
}  // namespace lt::test
