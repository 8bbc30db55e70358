// Reference fields in templates and clones: a template names another object of the same
// template by its path from the root (the object itself, its Transform or its first component of
// the referred type), assets by name through the resolver; a clone points references inside the
// cloned tree at the copies and keeps references outside it; faults name the field and leave
// nothing behind.
#include <gtest/gtest.h>

#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Notes in Awake whether its references are already set (they are, before any handler runs).
class Linker : public Behaviour {
  LT_OBJECT(Linker)
 public:
  Handle<GameObject> target;
  Handle<Transform> pivot;
  Handle<Linker> peer;
  Handle<TextAsset> notes;
  bool sawTargetInAwake = false;
  // Counts the instances in existence through the constructor and destructor, which lets a test
  // tell an object that was freed from one that was only marked as destroyed.
  static inline int live = 0;
  Linker() { ++live; }
  ~Linker() override { --live; }
  void Awake() override { sawTargetInAwake = static_cast<bool>(target); }
};

// SetUp calls this before each test, and the flag lets the registration run once per process. The
// asset types are registered along with it, since the notes field refers to a TextAsset.
void RegisterLinker() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<Linker>("Linker", Behaviour::StaticType)
      .Factory()
      .Field("target", &Linker::target)
      .Field("pivot", &Linker::pivot)
      .Field("peer", &Linker::peer)
      .Field("notes", &Linker::notes);
}

// The root's Linker points forward into the tree, the hand's back at the root.
const char* kRig = R"({
  "root": {
    "name": "Rig",
    "components": [{"type": "Linker", "fields": {"target": "Body/Hand", "pivot": "Body", "peer": "Body/Hand",
                                                 "notes": "rig.txt"}}],
    "children": [
      {"name": "Body", "children": [
        {"name": "Hand", "components": [{"type": "Linker", "fields": {"target": "", "peer": ""}}]}]}
    ]
  }
})";

class TemplateReferenceTest : public SceneTest {
 protected:
  // The base SetUp comes first. The fixture's own handle to the asset lasts for the whole test, so
  // identity checks against it stay valid.
  void SetUp() override {
    SceneTest::SetUp();
    RegisterLinker();
    notes = TextAsset::Decode("hello", "rig.txt");
  }
  // Answers with the asset only if the name matches and a TextAsset can stand for the requested
  // type. An empty handle means "not found", and the instantiation turns that into its error
  // message. The lambda captures this, so it must not outlive the fixture.
  AssetResolver Resolver() {
    return [this](const std::string& name, const TypeInfo* type) -> Handle<Asset> {
      return name == "rig.txt" && TextAsset::StaticType->IsA(type) ? Handle<Asset>(notes.get()) : Handle<Asset>();
    };
  }
  // Returns a fixed text when nothing was thrown, so a failed comparison shows that the error was
  // missing.
  static std::string Error(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const AssetError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Counts only the handles that still test true, since the list of roots can hold handles whose
  // object is already gone.
  size_t LiveRoots() const {
    size_t n = 0;
    for (const Handle<GameObject>& r : world->roots()) n += r ? 1 : 0;
    return n;
  }
  Handle<TextAsset> notes;
};

TEST_F(TemplateReferenceTest, TemplatesNameObjectsOfTheSameTemplateByPath) {
  Handle<Template> tpl = Template::Decode(kRig, "rig.tpl");
  Handle<GameObject> rig = InstantiateOrThrow(*tpl, nullptr, Resolver());
  ASSERT_TRUE(rig);
  Transform* body = rig->transform()->Find("Body");
  ASSERT_NE(body, nullptr);
  GameObject* hand = body->Find("Hand")->gameObject();
  auto* top = rig->GetComponent<Linker>();
  auto* low = hand->GetComponent<Linker>();
  ASSERT_TRUE(top && low);
  // The root's Linker names an object deeper in the tree, so its fields can be filled only after
  // the hand exists.
  EXPECT_EQ(top->target.get(), hand);
  EXPECT_EQ(top->pivot.get(), body);
  EXPECT_EQ(top->peer.get(), low);
  EXPECT_EQ(top->notes.get(), notes.get());
  // An empty path means the root: for target the root object itself, for peer the Linker on it.
  EXPECT_EQ(low->target.get(), rig.get());
  EXPECT_EQ(low->peer.get(), top);
  EXPECT_TRUE(top->sawTargetInAwake && low->sawTargetInAwake) << "references are set before Awake";
}

TEST_F(TemplateReferenceTest, ClonesPointInsideReferencesAtTheCopies) {
  Handle<Template> tpl = Template::Decode(kRig, "rig.tpl");
  Handle<GameObject> rig = InstantiateOrThrow(*tpl, nullptr, Resolver());
  Handle<GameObject> outside = Make("Outside");
  GameObject* hand = rig->transform()->Find("Body")->Find("Hand")->gameObject();
  // The template leaves the hand's pivot unset. This points it at an object that is not part of
  // the tree, which is the case the clone must leave alone.
  hand->GetComponent<Linker>()->pivot = outside->transform();

  Handle<GameObject> copy = CloneOrThrow(rig.get());
  ASSERT_TRUE(copy);
  Transform* copyBody = copy->transform()->Find("Body");
  GameObject* copyHand = copyBody->Find("Hand")->gameObject();
  auto* top = copy->GetComponent<Linker>();
  auto* low = copyHand->GetComponent<Linker>();
  EXPECT_EQ(top->target.get(), copyHand);
  EXPECT_EQ(top->pivot.get(), copyBody);
  EXPECT_EQ(top->peer.get(), low);
  EXPECT_EQ(low->target.get(), copy.get());
  EXPECT_EQ(low->peer.get(), top);
  EXPECT_EQ(low->pivot.get(), outside->transform()) << "a reference outside the cloned tree is kept";
  EXPECT_EQ(top->notes.get(), notes.get()) << "assets are shared, not copied";

  // Cloning a subtree: a reference to the original's root is outside it.
  Handle<GameObject> handCopy = CloneOrThrow(hand);
  // In the clone of the whole rig this same field moved to the copied root. Here the root was not
  // copied, so the field still points at the original.
  EXPECT_EQ(handCopy->GetComponent<Linker>()->target.get(), rig.get());
  EXPECT_EQ(handCopy->GetComponent<Linker>()->peer.get(), rig->GetComponent<Linker>());
}

TEST_F(TemplateReferenceTest, BadReferencesNameTheFieldAndBuildNothing) {
  struct Case {
    const char* fields;
    const char* message;
  } cases[] = {
      {R"({"target": "Body/Foot"})",
       R"(object "Rig": component "Linker" field "target": no object "Body/Foot" in the template)"},
      {R"({"target": 3})",
       R"(component "Linker" field "target": expects the path of an object in the template (a GameObject), got an integer)"},
      {R"({"peer": "Body"})", R"(component "Linker" field "peer": object "Body" has no Linker)"},
      {R"({"notes": "missing.txt"})", R"(component "Linker" field "notes": no TextAsset named "missing.txt")"},
  };
  for (const Case& c : cases) {
    // Body exists but has no components. That lets {"peer": "Body"} find the object and fail on
    // the missing Linker, while "Body/Foot" fails on the path.
    const std::string json = std::string(R"({"root": {"name": "Rig", "components": [{"type": "Linker", "fields": )") +
                             c.fields + R"(}], "children": [{"name": "Body"}]}})";
    Handle<Template> tpl = Template::Decode(json, "rig.tpl");
    const size_t before = LiveRoots();
    // The second instantiation, in the streamed text, runs only if the check fails.
    EXPECT_NE(Error([&] { InstantiateOrThrow(*tpl, nullptr, Resolver()); }).find(c.message), std::string::npos)
        << c.fields << " -> " << Error([&] { InstantiateOrThrow(*tpl, nullptr, Resolver()); });
    EXPECT_EQ(LiveRoots(), before);
  }
}

TEST_F(TemplateReferenceTest, ReferencesBothWaysDoNotKeepDestroyedObjectsAlive) {
  // The count is compared with its starting value, so Linkers that were alive before this test do
  // not matter.
  const int before = Linker::live;
  {
    // The inner block ends the local handles before the final count. A Linker still alive after it
    // would be held by the world or by another object's reference.
    Handle<Template> tpl = Template::Decode(kRig, "rig.tpl");
    Handle<GameObject> rig = InstantiateOrThrow(*tpl, nullptr, Resolver());
    Handle<GameObject> copy = CloneOrThrow(rig.get());
    // Each tree has two Linkers, one on the root and one on the hand, and there are two trees.
    EXPECT_EQ(Linker::live, before + 4);
    DestroyImmediate(rig.get());
    DestroyImmediate(copy.get());
  }
  Step();  // the world lets go of what was destroyed during the frame
  EXPECT_EQ(Linker::live, before) << "the root and the hand refer to each other; destroying them frees both";
}

TEST_F(TemplateReferenceTest, ScenesResolveEachRootsReferencesInItsOwnTree) {
  Handle<Template> scene = Template::DecodeScene(R"({"roots": [
    {"name": "A", "components": [{"type": "Linker", "fields": {"target": "Child"}}], "children": [{"name": "Child"}]},
    {"name": "B", "components": [{"type": "Linker", "fields": {"target": ""}}]}
  ]})",
                                                 "maps/Two.scene");
  // No resolver is passed, as this scene names no assets.
  std::vector<Handle<GameObject>> roots = LoadSceneOrThrow(*scene);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->GetComponent<Linker>()->target.get(), roots[0]->transform()->Find("Child")->gameObject());
  // The empty path in the second root means B itself and not the first root of the scene.
  EXPECT_EQ(roots[1]->GetComponent<Linker>()->target.get(), roots[1].get());
}

}  // namespace
}  // namespace lt::test
