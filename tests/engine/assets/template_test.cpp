// Templates and scenes: decoding, instantiation as clone trees with the engine lifecycle,
// errors that leave nothing behind, clones of live objects and scene loading.
#include <gtest/gtest.h>

#include <map>

#include "engine/assets/animation.h"
#include "engine/assets/template.h"
#include "engine/assets/text_asset.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// A component with one field of every kind, and one whose setter refuses a value.
class Probe : public Behaviour {
  LT_OBJECT(Probe)
 public:
  int count = 0;
  float speed = 0;
  std::string title;
  bool flag = false;
  Vector2 v2;
  Vector3 v3;
  Color color;
  // Has no plain field entry: it is registered by hand in RegisterProbe, with a setter that
  // refuses negative values.
  int64_t guarded = 0;
};

// Records, in Awake, what of the tree around it already exists.
class TreeWitness : public Behaviour {
  LT_OBJECT(TreeWitness)
 public:
  // One list for the whole process, shared by the witnesses of every test, so a test has to clear
  // it before it looks.
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  void Awake() override {
    // Goes up to the root instead of looking at its own object, so a witness on a child also
    // reports siblings and root components listed after it.
    Transform* root = transform()->root();
    Seen().push_back(gameObject()->name() + ": root children " + std::to_string(root->childCount()) +
                     ", root recorder " + (root->gameObject()->GetComponent<Recorder>() ? "yes" : "no"));
  }
};

// Called before each test, but the flag lets the registration run once per process.
void RegisterProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<TreeWitness>("TreeWitness", Behaviour::StaticType).Factory();
  TypeBuilder<Probe> b("Probe", Behaviour::StaticType);
  b.Factory()
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("title", &Probe::title)
      .Field("flag", &Probe::flag)
      .Field("v2", &Probe::v2)
      .Field("v3", &Probe::v3)
      .Field("color", &Probe::color);
  // Adds a field entry with its own getter and setter to the type's list, which needs the cast
  // because the builder gives out the info as const. The setter throws before it writes, so a
  // refused value leaves the member as it was. A value of the wrong kind is dealt with earlier, by
  // FieldAsInt.
  const_cast<TypeInfo&>(b.info()).fields.push_back(
      {"guarded", FieldKind::Int, [](const Object& o) { return FieldValue(static_cast<const Probe&>(o).guarded); },
       [](Object& o, const FieldValue& v) {
         int64_t x = FieldAsInt(v, "guarded");
         if (x < 0) throw std::invalid_argument("must not be negative");
         static_cast<Probe&>(o).guarded = x;
       }});
}

// Each Recorder label becomes the prefix of the lines its handlers log, such as "hand.Awake".
// Shadow is inactive and the Probe is disabled, so the lifecycle tests can tell the two states
// apart. Probe does not register "enabled" itself; the field comes with its base type.
const char* kHero = R"({
  "root": {
    "name": "Hero", "tag": "Hero", "layer": 8,
    "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
    "components": [
      {"type": "Recorder", "fields": {"label": "hero"}},
      {"type": "Probe", "fields": {"count": 7, "speed": 2.5, "title": "勇者", "flag": true,
                                    "v2": [1, 2], "v3": [3, 4, 5], "color": [1, 0.5, 0], "enabled": false}}
    ],
    "children": [
      {"name": "Body", "components": [{"type": "Recorder", "fields": {"label": "body"}}],
       "children": [{"name": "Hand", "components": [{"type": "Recorder", "fields": {"label": "hand"}}]}]},
      {"name": "Shadow", "active": false, "components": [{"type": "Recorder", "fields": {"label": "shadow"}}]}
    ]
  }
})";

class TemplateTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterProbe();
  }
  // Gives the text of an AssetError, or a fixed phrase if none was thrown. Other exceptions pass
  // through and fail the test.
  static std::string Error(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const AssetError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Destroyed roots can remain in the list as handles that test false, so comparing the plain list
  // size could report leftovers that are no longer alive.
  size_t LiveRoots() const {
    size_t n = 0;
    for (const Handle<GameObject>& r : world->roots()) n += r ? 1 : 0;
    return n;
  }
};

TEST_F(TemplateTest, InstantiateBuildsTheTree) {
  Handle<Template> tpl = Template::Decode(kHero, "model_hero/hero.tpl");
  Handle<GameObject> parent = Make("Parent");
  // With the parent at x = 10 and a local x of 1, the world position must be 11. Had the
  // template's numbers been taken as a world position, it would be 1.
  parent->transform()->set_localPosition({10, 0, 0});
  Handle<GameObject> hero = InstantiateOrThrow(*tpl, parent->transform());
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->name(), "Hero");
  EXPECT_EQ(hero->tag(), "Hero");
  EXPECT_EQ(hero->layer(), 8);
  EXPECT_EQ(hero->transform()->parent(), parent->transform());
  Vector3 lp = hero->transform()->localPosition();
  EXPECT_FLOAT_EQ(lp.x, 1);
  EXPECT_FLOAT_EQ(hero->transform()->position().x, 11) << "the local placement is kept under the parent";
  EXPECT_NEAR(hero->transform()->localEulerAngles().y, 90, 1e-3);
  EXPECT_FLOAT_EQ(hero->transform()->localScale().z, 2);

  Probe* p = hero->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, 7);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_EQ(p->title, "勇者");
  EXPECT_TRUE(p->flag);
  EXPECT_FLOAT_EQ(p->v2.y, 2);
  EXPECT_FLOAT_EQ(p->v3.z, 5);
  EXPECT_FLOAT_EQ(p->color.g, 0.5f);
  // The template gives three numbers for the colour, so alpha falls back to 1.
  EXPECT_FLOAT_EQ(p->color.a, 1);
  EXPECT_FALSE(p->enabled());

  ASSERT_EQ(hero->transform()->childCount(), 2);
  EXPECT_NE(hero->transform()->Find("Body/Hand"), nullptr);
  EXPECT_FALSE(hero->transform()->Find("Shadow")->gameObject()->activeSelf());
  // The global lookup starts at a scene root, so its path includes Parent, while Transform::Find
  // starts below the hero.
  EXPECT_EQ(GameObject::Find("Parent/Hero/Body/Hand"), hero->transform()->Find("Body/Hand")->gameObject());
  // Two instances are separate trees.
  Handle<GameObject> second = InstantiateOrThrow(*tpl);
  EXPECT_NE(second, hero);
  EXPECT_EQ(second->transform()->parent(), nullptr);
  // A change to one instance must not show in the other, which would happen if both shared
  // component data with the template.
  second->GetComponent<Probe>()->count = 1;
  EXPECT_EQ(hero->GetComponent<Probe>()->count, 7);
}

TEST_F(TemplateTest, LifecycleRunsOnceTheTreeIsComplete) {
  Handle<Template> tpl = Template::Decode(kHero, "hero.tpl");
  Step();
  // Discards what was logged so far, so the next Take holds only the lines of this instantiation.
  Take();
  Handle<GameObject> hero = InstantiateOrThrow(*tpl);
  // Depth first in child order; the inactive child waits; Probe is disabled (Awake only).
  EXPECT_EQ(Take(),
            (Lines{"hero.Awake", "hero.OnEnable", "body.Awake", "body.OnEnable", "hand.Awake", "hand.OnEnable"}));
  // Start runs for the whole tree before the first Update, and each later phase also covers all
  // objects before the next phase begins. Shadow and the disabled Probe add no lines.
  EXPECT_EQ(Frame(),
            (Lines{"hero.Start", "body.Start", "hand.Start", "hero.Update", "body.Update", "hand.Update",
                   "hero.LateUpdate", "body.LateUpdate", "hand.LateUpdate", "hero.OnGUI", "body.OnGUI", "hand.OnGUI"}));
  Take();
  // The handlers run inside SetActive, without waiting for a frame.
  hero->transform()->Find("Shadow")->gameObject()->SetActive(true);
  EXPECT_EQ(Take(), (Lines{"shadow.Awake", "shadow.OnEnable"}));

  // An instance under an inactive parent stays asleep until the parent wakes.
  Handle<GameObject> sleeping = Make("Sleeping");
  sleeping->SetActive(false);
  // Clears the lines left by the setup, so the empty result below refers to the instance alone.
  Take();
  InstantiateOrThrow(*tpl, sleeping->transform());
  EXPECT_TRUE(Take().empty());
  sleeping->SetActive(true);
  // The handlers held back earlier begin again from the root of the instance.
  EXPECT_EQ(Take().front(), "hero.Awake");
}

TEST_F(TemplateTest, AwakeSeesTheWholeTree) {
  // The witness comes first, on the first child, before the root's later component and the
  // second child are written in the template.
  const char* json = R"({"root": {"name": "R", "components": [{"type": "TreeWitness"}, {"type": "Recorder"}],
                         "children": [{"name": "A", "components": [{"type": "TreeWitness"}]}, {"name": "B"}]}})";
  // The list is static and could still hold entries from an earlier test.
  TreeWitness::Seen().clear();
  InstantiateOrThrow(*Template::Decode(json, "r.tpl"));
  EXPECT_EQ(TreeWitness::Seen(), (std::vector<std::string>{"R: root children 2, root recorder yes",
                                                           "A: root children 2, root recorder yes"}));
}

TEST_F(TemplateTest, ResolutionErrorsNameTheSpotAndLeaveNothing) {
  struct Case {
    const char* component;
    const char* expect;
  };
  // A bystander that also serves as the parent. After each failure it must have no children and
  // the number of live roots must be unchanged.
  Handle<GameObject> kept = Make("Kept");
  size_t rootsBefore = LiveRoots();
  // Each component is placed on Hero/Body/Hand, the deepest object. The message must therefore
  // give the full path, and a builder that did not clean up or check first would leave the objects
  // above it behind.
  for (Case c : {
           Case{R"({"type": "Nope"})", "object \"Hero/Body/Hand\": component \"Nope\": no component type of that name"},
           Case{R"({"type": "Transform"})", "the Transform is given by the object's \"transform\" member"},
           Case{R"({"type": "Behaviour"})", "component \"Behaviour\": the type cannot be created"},
           Case{R"({"type": "Probe", "fields": {"count": "7"}})",
                "component \"Probe\" field \"count\": expects an integer, got a string"},
           Case{R"({"type": "Probe", "fields": {"count": 2.5}})",
                "field \"count\": expects an integer, got a number with a fraction"},
           Case{R"({"type": "Probe", "fields": {"speed": true}})", "field \"speed\": expects a number, got a boolean"},
           Case{R"({"type": "Probe", "fields": {"v3": [1, 2]}})",
                "field \"v3\": expects a Vector3 [x, y, z], got 2 numbers"},
           Case{R"({"type": "Probe", "fields": {"title": 3}})", "field \"title\": expects a string, got an integer"},
           Case{R"({"type": "Probe", "fields": {"nope": 3}})",
                "component \"Probe\" field \"nope\": no such serialised field"},
           Case{R"({"type": "Animator", "fields": {"runtimeAnimatorController": "x"}})",
                "an asset slot belongs under \"assets\""},
           Case{R"({"type": "Animator", "assets": {"runtimeAnimatorController": "x"}})",
                "asset \"runtimeAnimatorController\": refers to \"x\" but no asset source was given"},
           Case{R"({"type": "Animator", "assets": {"avatar": "x"}})", "asset \"avatar\": no such asset slot"},
       }) {
    SCOPED_TRACE(c.component);
    std::string json =
        std::string(R"({"root": {"name": "Hero", "components": [{"type": "Recorder", "fields": {"label": "hero"}}],
        "children": [{"name": "Body", "children": [{"name": "Hand", "components": [)") +
        c.component + "]}]}]}}";
    Handle<Template> tpl = Template::Decode(json, "model_hero/hero.tpl");
    // The root carries a Recorder, so if the tree had woken even in part, the log would not be
    // empty after the failure.
    Take();
    std::string m = Error([&] { InstantiateOrThrow(*tpl, kept->transform()); });
    EXPECT_EQ(m.rfind("model_hero/hero.tpl: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.expect), std::string::npos) << m;
    EXPECT_EQ(kept->transform()->childCount(), 0);
    EXPECT_EQ(LiveRoots(), rootsBefore);
    EXPECT_TRUE(Take().empty()) << "no handler ran";
    // The logging form answers none and writes the same text.
    errors.clear();
    EXPECT_FALSE(Instantiate(*tpl));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.expect), std::string::npos);
  }
}

TEST_F(TemplateTest, AssetReferencesGoThroughTheResolver) {
  // The controller has one state that plays one clip, enough for the Animator to have a current
  // state.
  Handle<AnimatorController> ctrl = AnimatorController::Decode(
      R"({"clips": [{"name": "idle", "length": 1, "loop": true}], "states": [{"name": "idle", "clip": "idle"}]})",
      "hero.controller");
  Handle<TextAsset> text = TextAsset::Decode("x", "notes");
  // Holds a TextAsset next to the controller, so a name can exist and still be of the wrong type.
  std::map<std::string, Handle<Asset>> store{{"hero.controller", ctrl}, {"notes", text}};
  // Ignores the requested type and returns whatever has the name. The type check is therefore left
  // to the instantiation, which the "notes" case relies on.
  AssetResolver resolver = [&](const std::string& name, const TypeInfo*) -> Handle<Asset> {
    auto it = store.find(name);
    return it == store.end() ? nullptr : it->second;
  };
  // The Animator sits on a child, so errors must give the path "M/Model" and the lookup has to
  // search below the root.
  auto tplWith = [](const char* asset) {
    return Template::Decode(std::string(R"({"root": {"name": "M", "children": [{"name": "Model", "components": [
        {"type": "Animator", "fields": {"speed": 1.5}, "assets": {"runtimeAnimatorController": ")") +
                                asset + "\"}}]}]}}",
                            "model.tpl");
  };
  Handle<GameObject> m = InstantiateOrThrow(*tplWith("hero.controller"), nullptr, resolver);
  Animator* a = m->GetComponentInChildren<Animator>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->runtimeAnimatorController(), ctrl.get());
  EXPECT_FLOAT_EQ(a->speed, 1.5f);
  // No frame has run yet: the controller's state is already current when the instantiation
  // returns.
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));

  size_t roots = LiveRoots();
  std::string missing = Error([&] { InstantiateOrThrow(*tplWith("gone.controller"), nullptr, resolver); });
  EXPECT_NE(missing.find("object \"M/Model\": component \"Animator\" asset \"runtimeAnimatorController\": no "
                         "AnimatorController named \"gone.controller\""),
            std::string::npos)
      << missing;
  // The asset is found here but has the wrong type, and the message says so instead of claiming
  // that it is missing.
  std::string wrong = Error([&] { InstantiateOrThrow(*tplWith("notes"), nullptr, resolver); });
  EXPECT_NE(wrong.find("\"notes\" is not a AnimatorController"), std::string::npos) << wrong;
  EXPECT_EQ(LiveRoots(), roots);
}

TEST_F(TemplateTest, SetterRefusalDestroysThePartialTree) {
  // -1 is a proper integer, so it passes the check of the value's kind and is refused only when
  // the setter runs. B is the last object in the tree, after R and A with their Recorders.
  const char* json = R"({"root": {"name": "R", "components": [{"type": "Recorder", "fields": {"label": "r"}}],
      "children": [{"name": "A", "components": [{"type": "Recorder", "fields": {"label": "a"}}]},
                   {"name": "B", "components": [{"type": "Probe", "fields": {"guarded": -1}}]}]}})";
  Handle<Template> tpl = Template::Decode(json, "guard.tpl");
  Handle<GameObject> parent = Make("P");
  size_t roots = LiveRoots();
  Take();
  std::string m = Error([&] { InstantiateOrThrow(*tpl, parent->transform()); });
  EXPECT_NE(m.find("guard.tpl: object \"R/B\": component \"Probe\" field \"guarded\": must not be negative"),
            std::string::npos)
      << m;
  EXPECT_EQ(LiveRoots(), roots);
  EXPECT_EQ(parent->transform()->childCount(), 0);
  EXPECT_TRUE(Take().empty()) << "neither Awake nor OnDestroy for a tree that never woke";
  // Two more frames give any delayed destruction the chance to log something, and the log must
  // stay empty.
  Step(2);
  EXPECT_TRUE(Take().empty());
}

TEST_F(TemplateTest, DecodeRejectsBadDocuments) {
  // Nests kMaxTemplateDepth + 1 objects with a leaf inside them, which is past the limit. Each
  // opening piece is closed by one "]}", so the JSON itself is well formed and depth is the only
  // fault.
  std::string deep = R"({"root": )";
  for (int i = 0; i < kMaxTemplateDepth + 1; ++i) deep += R"({"name": "n", "children": [)";
  deep += R"({"name": "leaf"})";
  for (int i = 0; i < kMaxTemplateDepth + 1; ++i) deep += "]}";
  deep += "}";
  struct Case {
    std::string json;
    const char* expect;
  };
  // Messages give the place as a path with dots and indexes, such as
  // root.children[0].components[0].type. The first text is 21 characters long and breaks off
  // there, hence offset 21. The last case nests 100000 arrays: it must end in an ordinary message,
  // where recursion on every bracket could exhaust the stack.
  for (const Case& c : std::vector<Case>{
           {"{\"root\": {\"name\": \"a\"", "malformed JSON at offset 21"},
           {R"({"root": {"name": "a", "layer": 1e999}})", "malformed JSON: number overflow parsing '1e999'"},
           {R"({"roots": []})", "field \"roots\": unknown member"},
           {R"({"root": []})", "field \"root\": expects an object, got an array"},
           {R"({"root": {}})", "field \"root.name\": missing"},
           {R"({"root": {"name": "a", "colour": 1}})", "field \"root.colour\": unknown member"},
           {R"({"root": {"name": "a", "layer": 40}})", "field \"root.layer\": out of range 0..31"},
           {R"({"root": {"name": "a", "active": "yes"}})", "field \"root.active\": expects a boolean, got a string"},
           {R"({"root": {"name": "a", "transform": {"position": [1, 2]}}})",
            "root.transform.position\": expects an array of 3 numbers"},
           {R"({"root": {"name": "a", "transform": {"rotation": [0, 0, 0, 0]}}})", "a zero quaternion"},
           {R"({"root": {"name": "a", "transform": {"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]}}})", "not both"},
           {R"({"root": {"name": "a", "children": [{"name": "b", "components": [{"fields": {}}]}]}})",
            "field \"root.children[0].components[0].type\": missing"},
           {R"({"root": {"name": "a", "components": [{"type": "Probe", "fields": {"v3": {"x": 1}}}]}})",
            "root.components[0].fields.v3\": a field value is a boolean, number, string or array of 2 to 4 numbers, "
            "not an object"},
           {R"({"root": {"name": "a", "components": [{"type": "Probe", "fields": {"v3": [1, "2", 3]}}]}})",
            "expects an array of 2 to 4 numbers"},
           {deep, "objects nested deeper than 128"},
           {R"({"root": {"name": "a", "components": [{"type": "Probe", "fields": {"v3": )" + std::string(100000, '[') +
                std::string(100000, ']') + "}}]}}",
            "a field value is a boolean, number, string or array of 2 to 4 numbers, not an array"},
       }) {
    // Shortened because the last document is over 200,000 characters long.
    SCOPED_TRACE(c.json.substr(0, 80));
    std::string m = Error([&] { Template::Decode(c.json, "ui_login/LoginPanel.tpl"); });
    EXPECT_EQ(m.rfind("ui_login/LoginPanel.tpl: ", 0), 0u) << m;
    EXPECT_NE(m.find(c.expect), std::string::npos) << m;
  }
  // The two kinds of document do not accept each other's top member: the table has Decode refusing
  // "roots", and here DecodeScene refuses "root".
  EXPECT_NE(Error([] { Template::DecodeScene(R"({"root": {"name": "a"}})", "s.scene"); }).find("unknown member"),
            std::string::npos);
}

TEST_F(TemplateTest, CloneCopiesALiveObject) {
  Handle<Template> tpl = Template::Decode(kHero, "hero.tpl");
  Handle<GameObject> hero = InstantiateOrThrow(*tpl);
  // These edits make the live object differ from its template: count goes from 7 to 42, the Probe
  // is switched on, and Body is moved and given another tag. The copy must show these values and
  // not the template's.
  hero->GetComponent<Probe>()->count = 42;
  hero->GetComponent<Probe>()->set_enabled(true);
  hero->transform()->Find("Body")->set_localPosition({0, 5, 0});
  hero->transform()->Find("Body")->gameObject()->set_tag("Dummy");
  Handle<GameObject> holder = Make("Holder");
  Take();
  Handle<GameObject> copy = CloneOrThrow(hero.get(), holder->transform());
  // A clone wakes in the same order as an instance of a template. The inactive state of Shadow is
  // copied too, so it logs nothing.
  EXPECT_EQ(Take(),
            (Lines{"hero.Awake", "hero.OnEnable", "body.Awake", "body.OnEnable", "hand.Awake", "hand.OnEnable"}));
  EXPECT_EQ(copy->transform()->parent(), holder->transform());
  EXPECT_EQ(copy->GetComponent<Probe>()->count, 42);
  EXPECT_TRUE(copy->GetComponent<Probe>()->enabled());
  EXPECT_EQ(copy->GetComponent<Probe>()->title, "勇者");
  Transform* body = copy->transform()->Find("Body");
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->localPosition().y, 5);
  EXPECT_EQ(body->gameObject()->tag(), "Dummy");
  EXPECT_FALSE(copy->transform()->Find("Shadow")->gameObject()->activeSelf());
  EXPECT_EQ(copy->transform()->Find("Body/Hand")->gameObject()->GetComponent<Recorder>()->label, "hand");

  // A component the registry cannot create: refused before anything is built.
  hero->transform()->Find("Body/Hand")->gameObject()->AddComponentInstance(new Unregistered());
  // Counted after the earlier copy was made, so only objects left by the refused clone could
  // change the number.
  size_t roots = LiveRoots();
  Take();
  std::string m = Error([&] { CloneOrThrow(hero.get()); });
  EXPECT_NE(m.find("object \"Hero/Body/Hand\": a component of an unregistered"), std::string::npos) << m;
  EXPECT_EQ(LiveRoots(), roots);
  EXPECT_TRUE(Take().empty());
  errors.clear();
  // This form answers with an empty handle and logs one error instead of throwing.
  EXPECT_FALSE(Instantiate(hero.get()));
  EXPECT_EQ(errors.size(), 1u);
  Handle<GameObject> dead = Make("dead");
  DestroyImmediate(dead.get());
  // A source that was already destroyed also gives an empty handle.
  EXPECT_FALSE(Instantiate(dead.get()));
}

TEST_F(TemplateTest, LoadSceneReplacesTheRunningScene) {
  const char* json = R"({"roots": [
      {"name": "Terrain", "components": [{"type": "Recorder", "fields": {"label": "terrain"}}]},
      {"name": "Npc", "tag": "NPC", "children": [{"name": "Head"}]}
    ]})";
  Handle<Template> scene = Template::DecodeScene(json, "scene_town/Town.scene");
  // The scene name is the file name without its folder and extension.
  EXPECT_EQ(scene->sceneName(), "Town");
  Handle<GameObject> old = Make("OldStuff");
  Handle<GameObject> keeper = Make("Keeper");
  // Marks one object to survive the load; old has no such mark and must be gone afterwards.
  world->DontDestroyOnLoad(keeper.get());
  std::vector<std::string> loaded;
  world->AddSceneLoadedListener([&](const std::string& n) { loaded.push_back(n); });
  Take();
  std::vector<Handle<GameObject>> roots = LoadSceneOrThrow(*scene);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(world->sceneName(), "Town");
  EXPECT_EQ(loaded, (std::vector<std::string>{"Town"}));
  // The handle is still held here but tests false once its object is destroyed.
  EXPECT_FALSE(old);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(GameObject::FindWithTag("NPC"), roots[1].get());
  EXPECT_NE(GameObject::Find("Npc/Head"), nullptr);
  // Awake and OnEnable run during the load itself, while Start waits for the next frame. Npc and
  // Head have no Recorder and log nothing.
  EXPECT_EQ(Take(), (Lines{"terrain.Awake", "terrain.OnEnable"}));
  EXPECT_EQ(Frame().front(), "terrain.Start");
  // A scene with a bad root changes nothing: the running scene stays.
  Handle<Template> bad = Template::DecodeScene(
      R"({"roots": [{"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]}]})", "scene_bad/Bad.scene");
  errors.clear();
  // Root A is valid on its own and the fault is in B. The load must therefore fail as a whole,
  // before the running scene is cleared and without leaving A behind.
  EXPECT_FALSE(LoadScene(*bad));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("scene_bad/Bad.scene: object \"B\": component \"Nope\""), std::string::npos) << errors[0];
  EXPECT_EQ(world->sceneName(), "Town");
  EXPECT_TRUE(roots[0]);
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  // A scene is not instantiated as one template.
  EXPECT_NE(Error([&] { InstantiateOrThrow(*scene); }).find("loaded with LoadScene"), std::string::npos);
}

}  // namespace
}  // namespace lt::test
