// Scene graph queries and Transform math.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Builds small hierarchies by hand and compares what lookups, reordering, reparenting and pose
// changes give with values worked out in advance. Objects made with Make live in the fixture's
// world, refused component additions are counted through its errors list, and Take yields the
// callback lines that recorders have logged. Vectors go through this helper, which compares each
// component within a tolerance because rotations leave rounding error. Many steps build on the
// state left by earlier ones in the same test, so moving a line can change later expectations.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(SceneTest, AddComponentByTypeName) {
  Handle<GameObject> go = Make("obj");
  struct Case {
    const char* name;
    bool created;
  };
  // A refused name must give null and exactly one error. That covers an unknown name and an empty
  // one, but also Behaviour and Transform, which are real types that cannot be added this way.
  for (const Case& c : {Case{"Recorder", true}, Case{"DerivedRecorder", true}, Case{"NoSuchType", false},
                        Case{"Behaviour", false}, Case{"Transform", false}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    // Cleared on each pass so that the count below belongs to this case alone.
    errors.clear();
    Component* comp = go->AddComponent(c.name);
    EXPECT_EQ(comp != nullptr, c.created);
    EXPECT_EQ(errors.size(), c.created ? 0u : 1u);
    if (comp) {
      EXPECT_EQ(comp->type_info()->name, c.name);
    }
  }
  EXPECT_EQ(go->components().size(), 3u);  // the Transform and the two recorders
  Handle<GameObject> dead = Make("dead");
  DestroyImmediate(dead.get());
  errors.clear();
  // The handle tests false after destruction but still reaches the object, so the call must be
  // refused with null and one error.
  EXPECT_EQ(dead->AddComponent("Recorder"), nullptr);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(SceneTest, GetComponentMatchesBaseTypes) {
  Handle<GameObject> go = Make("obj");
  go->AddComponent("DerivedRecorder");
  go->AddComponentInstance(new Unregistered());
  // The object has a single recorder, so asking for the base name and for the derived name must
  // find the same component.
  EXPECT_EQ(go->GetComponent("Recorder"), go->GetComponent("DerivedRecorder"));
  EXPECT_NE(go->GetComponent("Behaviour"), nullptr);
  EXPECT_NE(go->GetComponent("Component"), nullptr);
  EXPECT_EQ(go->GetComponent("Component"), go->transform()) << "the Transform comes first";
  EXPECT_EQ(go->GetComponent("NoSuchType"), nullptr);
  EXPECT_NE(go->GetComponent<Recorder>(), nullptr);
  EXPECT_NE(go->GetComponent<Unregistered>(), nullptr);
  // Only the DerivedRecorder counts as a Behaviour; as a Component, the Transform and the
  // Unregistered one match too, which makes 3.
  EXPECT_EQ(go->GetComponents(Behaviour::StaticType).size(), 1u);
  EXPECT_EQ(go->GetComponents<Component>().size(), 3u);
}

TEST_F(SceneTest, ComponentsInChildrenAndParents) {
  Handle<GameObject> root = Make("root");
  Handle<GameObject> a = Make("a", root->transform());
  Handle<GameObject> b = Make("b", a->transform());
  Handle<GameObject> hidden = Make("hidden", root->transform());
  Recorder* inB = Add(b.get(), "inB");
  Recorder* inHidden = Add(hidden.get(), "inHidden");
  hidden->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Recorder>(), inB);
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 1u);
  // The order shows a depth-first walk: b lies under a, the first child, so it comes before hidden
  // although hidden is nearer the root.
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true), (std::vector<Recorder*>{inB, inHidden}));
  EXPECT_EQ(root->GetComponentsInChildren(Recorder::StaticType, true).size(), 2u);
  // Without the flag, even the inactive object the search starts from is skipped.
  EXPECT_EQ(hidden->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(hidden->GetComponentInChildren<Recorder>(true), inHidden);
  // Added only now, because a recorder on the root would change the results of the downward
  // searches above.
  Recorder* inRoot = Add(root.get(), "inRoot");
  // The upward search begins with the object itself, so b finds its own recorder before the
  // root's.
  EXPECT_EQ(b->GetComponentInParent<Recorder>(), inB);
  EXPECT_EQ(a->GetComponentInParent<Recorder>(), inRoot);
  EXPECT_EQ(a->GetComponentInParent(Recorder::StaticType), inRoot);
  root->SetActive(false);
  // Switching off the root makes a inactive as well, and the search then finds nothing unless
  // inactive objects are included.
  EXPECT_EQ(a->GetComponentInParent<Recorder>(), nullptr);
  EXPECT_EQ(a->GetComponentInParent<Recorder>(true), inRoot);
}

TEST_F(SceneTest, FindByNamePathAndTag) {
  Handle<GameObject> ui = Make("UI");
  Handle<GameObject> panel = Make("Panel", ui->transform());
  Handle<GameObject> button = Make("Button", panel->transform());
  Handle<GameObject> off = Make("Off", ui->transform());
  off->SetActive(false);
  button->set_tag("MainCamera");
  struct Case {
    const char* query;
    GameObject* expected;
  };
  // A bare name matches at any depth, while a path has to start at a root, with or without a
  // leading slash. "Panel/Button" therefore finds nothing, and inactive objects are not found by
  // either form.
  for (const Case& c : {Case{"Button", button.get()}, Case{"UI/Panel/Button", button.get()},
                        Case{"/UI/Panel", panel.get()}, Case{"UI", ui.get()}, Case{"Panel/Button", nullptr},
                        Case{"Off", nullptr}, Case{"UI/Off", nullptr}, Case{"Nothing", nullptr}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(GameObject::Find(c.query), c.expected);
  }
  EXPECT_EQ(GameObject::FindWithTag("MainCamera"), button.get());
  // Here the path is relative to the transform, so it leaves out "UI".
  EXPECT_EQ(ui->transform()->Find("Panel/Button"), button->transform());
  EXPECT_EQ(ui->transform()->Find("Off"), off->transform()) << "child lookup includes inactive";
  EXPECT_EQ(ui->transform()->Find("Panel/Nope"), nullptr);
  // Destroying the panel takes its button along, which leaves Off as the only child of UI.
  DestroyImmediate(panel.get());
  EXPECT_EQ(GameObject::Find("Button"), nullptr);
  EXPECT_EQ(ui->transform()->childCount(), 1);
}

TEST_F(SceneTest, ChildrenKeepTheirOrder) {
  Handle<GameObject> p = Make("p");
  Handle<GameObject> a = Make("a", p->transform());
  Handle<GameObject> b = Make("b", p->transform());
  Handle<GameObject> c = Make("c", p->transform());
  auto names = [&] {
    std::string s;
    for (Transform* t : p->transform()->children()) s += t->gameObject()->name();
    return s;
  };
  EXPECT_EQ(names(), "abc");
  a->transform()->SetAsLastSibling();
  EXPECT_EQ(names(), "bca");
  c->transform()->SetAsFirstSibling();
  EXPECT_EQ(names(), "cba");
  EXPECT_EQ(a->transform()->GetSiblingIndex(), 2);
  EXPECT_EQ(p->transform()->GetChild(0), c->transform());
  // An index past the end gives null; the valid ones here are 0 to 2.
  EXPECT_EQ(p->transform()->GetChild(3), nullptr);
  b->transform()->SetParent(nullptr);
  EXPECT_EQ(names(), "ca");
  EXPECT_EQ(b->transform()->parent(), nullptr);
  EXPECT_NE(std::find(world->roots().begin(), world->roots().end(), b.get()), world->roots().end());
  // Parenting p under its own child, or under itself, would close a loop, so both calls throw and
  // p stays a root.
  EXPECT_THROW(p->transform()->SetParent(c->transform()), std::invalid_argument);
  EXPECT_THROW(p->transform()->SetParent(p->transform()), std::invalid_argument);
  p->transform()->DetachChildren();
  EXPECT_EQ(p->transform()->childCount(), 0);
  // The four roots are p, b, which was moved out earlier, and the detached c and a.
  EXPECT_EQ(world->roots().size(), 4u);
}

TEST_F(SceneTest, SetParentKeepsOrMovesTheWorldPose) {
  struct Case {
    bool stays;
    Vector3 expectedWorld;
  };
  // The second case leaves expectedWorld empty because its branch never reads it.
  for (const Case& c : {Case{true, {1, 2, 3}}, Case{false, {}}}) {
    SCOPED_TRACE(c.stays);
    Handle<GameObject> parent = Make("parent");
    parent->transform()->set_position({10, 0, 0});
    parent->transform()->set_eulerAngles({0, 90, 0});
    parent->transform()->set_localScale({2, 2, 2});
    Handle<GameObject> child = Make("child");
    child->transform()->set_position({1, 2, 3});
    child->transform()->set_eulerAngles({0, 30, 0});
    child->transform()->SetParent(parent->transform(), c.stays);
    if (c.stays) {
      ExpectNear(child->transform()->position(), c.expectedWorld);
      // The parent's scale of 2 has to be cancelled in the child's local scale for the world scale
      // to stay 1.
      ExpectNear(child->transform()->lossyScale(), {1, 1, 1});
      EXPECT_NEAR(child->transform()->eulerAngles().y, 30, 1e-3f);
    } else {
      // The local numbers are kept and now read in the parent's space: (1,2,3) doubles to (2,4,6),
      // turns to (6,4,-2) and then shifts by 10 along x.
      ExpectNear(child->transform()->localPosition(), {1, 2, 3});
      // Local (1,2,3) scaled by 2, turned 90 degrees about y, moved by (10,0,0).
      ExpectNear(child->transform()->position(), {10 + 6, 4, -2});
      // The child's own 30 degrees add to the parent's 90.
      EXPECT_NEAR(child->transform()->eulerAngles().y, 120, 1e-3f);
    }
  }
}

TEST_F(SceneTest, WorldAndLocalConversionsAgree) {
  Handle<GameObject> a = Make("a");
  Handle<GameObject> b = Make("b", a->transform());
  Handle<GameObject> c = Make("c", b->transform());
  a->transform()->set_position({1, -2, 3});
  a->transform()->set_eulerAngles({10, 20, 30});
  a->transform()->set_localScale({1, 2, 3});
  b->transform()->set_localPosition({0, 5, 0});
  b->transform()->set_localEulerAngles({0, -45, 0});
  b->transform()->set_localScale({0.5f, 0.5f, 0.5f});
  Transform* t = c->transform();
  t->set_localPosition({2, 0, 1});
  const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {3, -4, 5}};
  // Going to world space and back must return each point, even through parents that are turned and
  // unevenly scaled.
  for (Vector3 p : points) ExpectNear(t->InverseTransformPoint(t->TransformPoint(p)), p);
  ExpectNear(t->position(), b->transform()->TransformPoint({2, 0, 1}));
  t->set_position({7, 7, 7});
  ExpectNear(t->position(), {7, 7, 7});
  Quaternion q = Quaternion::Euler(5, 60, -10);
  t->set_rotation(q);
  // A quaternion and its negation are the same rotation, so the absolute dot product is compared
  // with 1 instead of the components.
  EXPECT_GT(std::fabs(Quaternion::Dot(t->rotation(), q)), 0.9999f);
  ExpectNear(t->forward(), q * Vector3::forward());
  // Directions ignore scale: the result must equal the unit forward vector although the parents
  // are scaled.
  ExpectNear(t->TransformDirection({0, 0, 1}), t->forward());
  ExpectNear(t->InverseTransformDirection(t->up()), {0, 1, 0});
  // A uniformly scaled, turned parent multiplies the child's own scale.
  Handle<GameObject> up = Make("uniform");
  // The parent's scale is uniform, so its turn cannot skew the child and the factors simply
  // multiply: 2 times (1, 3, 0.5) is (2, 6, 1).
  up->transform()->set_localScale({2, 2, 2});
  up->transform()->set_eulerAngles({0, 45, 30});
  Handle<GameObject> uc = Make("uc", up->transform());
  uc->transform()->set_localScale({1, 3, 0.5f});
  uc->transform()->set_localEulerAngles({15, 0, 0});
  ExpectNear(uc->transform()->lossyScale(), {2, 6, 1});
}

TEST_F(SceneTest, LookAtAndDirections) {
  Handle<GameObject> go = Make("eye");
  Transform* t = go->transform();
  t->set_position({0, 0, 0});
  struct Case {
    Vector3 target;
    Vector3 forward;
    Vector3 right;
  };
  // Checking right as well as forward fixes the handedness: facing +z puts right at +x, and facing
  // +x puts it at -z.
  for (const Case& c : {Case{{0, 0, 5}, {0, 0, 1}, {1, 0, 0}}, Case{{5, 0, 0}, {1, 0, 0}, {0, 0, -1}},
                        Case{{0, 0, -2}, {0, 0, -1}, {-1, 0, 0}}}) {
    t->LookAt(c.target);
    ExpectNear(t->forward(), c.forward);
    ExpectNear(t->right(), c.right);
    ExpectNear(t->up(), {0, 1, 0});
  }
  // There is no direction to look in, so the facing left by the last table row, -z, must remain.
  t->LookAt(Vector3{0, 0, 0});  // its own position: unchanged
  ExpectNear(t->forward(), {0, 0, -1});
  t->Translate({0, 0, 2});
  ExpectNear(t->position(), {0, 0, -2});  // self space: along forward
  // With true the step follows the world axes, so +2 along z undoes the previous move, which went
  // along the object's own forward.
  t->Translate({0, 0, 2}, true);
  ExpectNear(t->position(), {0, 0, 0});
  // A quarter turn about y carries +z to +x, so a forward of -z ends at -x.
  t->Rotate({0, 90, 0});
  ExpectNear(t->forward(), {-1, 0, 0});
}

TEST_F(SceneTest, DestroyingTheTransformDestroysItsObject) {
  Handle<GameObject> go = Make("obj");
  Add(go.get(), "A")->recordFrames = false;
  // Drops the lines logged while the recorder was being added, so that only those from the
  // destruction are compared.
  Take();
  DestroyImmediate(go->transform());
  EXPECT_FALSE(go);
  EXPECT_EQ(Take(), (Lines{"A.OnDisable", "A.OnDestroy"}));
}

}  // namespace
}  // namespace lt::test
