// Fields declared once in the type registry, seen by scripts through the class binding: read,
// write, the conversions of the member's C++ type, errors naming the field, references to
// other objects, inheritance through the base class binding, and a binding's own accessor
// taking the place of a declared field of the same name.
#include <algorithm>
#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// Declares two component types in the type registry, binds them for scripts and checks that the
// declared fields can be read and written without being named again in the binding. The fixture
// registers the types, binds the engine and both classes, and puts one component of each on a
// GameObject that scripts reach as go, g and d. Tests run Lua code on those globals and compare it
// with the C++ members through the gauge and dial pointers. Wrong values, object references,
// inherited fields and a field replaced by an accessor each get a test.
struct Gauge : Behaviour {
  LT_OBJECT(Gauge)
 public:
  int level = 3;
  // The narrow type makes range errors easy to reach: 255 is accepted, 256 and -1 are refused.
  uint8_t small = 1;
  float ratio = 0.5f;
  std::string label = "g";
  bool on = true;
  Vector3 at{1, 2, 3};
  Vector4 v4{1, 2, 3, 4};
  Quaternion turn;
  Color tint{1, 0, 0, 1};
  // Handles start empty and scripts read that as nil. They read as nil again once the object they
  // refer to is destroyed.
  Handle<GameObject> target;
  Handle<Transform> pivot;
  // The binding below replaces this field with an accessor that returns "accessor", so reading
  // "plain" would mean the declared field had been used.
  std::string shown = "plain";
  int clamped() const { return clamped_; }
  // Keeps the value within 0 to 10. A script writing 50 ends up with 10, which shows that the
  // write went through this setter.
  void set_clamped(int v) { clamped_ = std::clamp(v, 0, 10); }

 private:
  int clamped_ = 0;
};

// Declares only notch itself; level and the other fields have to be found through Gauge.
struct Dial : Gauge {
  LT_OBJECT(Dial)
 public:
  int notch = 2;
};

// The fixture's constructor calls this for each test, and the static flag keeps the declarations
// to one per process. The engine's component types go first, then Gauge, then Dial, which names
// Gauge as its parent.
void RegisterGaugeTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterComponentTypes();
  // The names given here are the ones scripts use. clamped is declared as a getter and setter
  // pair, so a script's write runs set_clamped and doesn't store directly.
  TypeBuilder<Gauge>("Gauge", Behaviour::StaticType)
      .Factory()
      .Field("level", &Gauge::level)
      .Field("small", &Gauge::small)
      .Field("ratio", &Gauge::ratio)
      .Field("label", &Gauge::label)
      .Field("on", &Gauge::on)
      .Field("at", &Gauge::at)
      .Field("v4", &Gauge::v4)
      .Field("turn", &Gauge::turn)
      .Field("tint", &Gauge::tint)
      .Field("target", &Gauge::target)
      .Field("pivot", &Gauge::pivot)
      .Field("shown", &Gauge::shown)
      .Property("clamped", &Gauge::clamped, &Gauge::set_clamped);
  TypeBuilder<Dial>("Dial", Gauge::StaticType).Factory().Field("notch", &Dial::notch);
}

// Stands apart from BindTest and repeats its Eval and ErrorOf, so the state holds the engine
// bindings and these two classes but not Counter or Over.
class DeclaredFields : public ::testing::Test {
 protected:
  DeclaredFields() {
    // The types are declared before the classes are bound, since the bindings below take their
    // fields from these declarations.
    RegisterGaugeTypes();
    bind::RegisterEngine(lua.L());
    // No field is named here: they all come from the declaration above.
    bind::Class<Gauge, Behaviour>(lua.L(), "Gauge").Property("shown", [](const Gauge&) {
      return std::string("accessor");
    });
    bind::Class<Dial, Gauge>(lua.L(), "Dial");
    go = GameObject::Create("holder");
    gauge = go->AddComponent<Gauge>();
    dial = go->AddComponent<Dial>();
    lua.SetGlobal("go", go.get());
    // Passed as Component pointers on purpose: scripts must still see the object's real class,
    // with its fields, and errors say "got Gauge".
    lua.SetGlobal("g", static_cast<Component*>(gauge));
    lua.SetGlobal("d", static_cast<Component*>(dial));
  }
  template <class T>
  T Eval(const std::string& code) {
    lua.DoString(code, "=test");
    return lua.GetGlobal("result").As<T>();
  }
  std::string ErrorOf(const std::string& code) {
    try {
      lua.DoString(code, "=test");
    } catch (const LuaError& e) {
      return e.what();
    }
    // A text that none of the expected messages contain, so code that should have failed but
    // didn't is noticed.
    return "(no error)";
  }
  // Declared first and so destroyed last, after the Lua state and the handle to the GameObject.
  World world;
  LuaState lua;
  Handle<GameObject> go;
  Gauge* gauge = nullptr;
  Dial* dial = nullptr;
};

TEST_F(DeclaredFields, ScriptsReadEveryKindByFieldName) {
  EXPECT_EQ(Eval<int>("result = g.level"), 3);
  EXPECT_EQ(Eval<int>("result = g.small"), 1);
  // 0.5 is exact in both float and double, so widening the float member adds no difference.
  EXPECT_DOUBLE_EQ(Eval<double>("result = g.ratio"), 0.5);
  EXPECT_EQ(Eval<std::string>("result = g.label"), "g");
  EXPECT_TRUE(Eval<bool>("result = g.on"));
  EXPECT_TRUE(Eval<bool>("result = g.at == Vector3.New(1, 2, 3)"));
  // Nothing sets turn, so w being 1 comes from the quaternion's default value.
  EXPECT_TRUE(Eval<bool>("result = g.v4.w == 4 and g.turn.w == 1 and g.tint.r == 1"));
  // Handles that were never set must compare equal to nil, which an object wrapping an empty
  // handle would not.
  EXPECT_TRUE(Eval<bool>("result = g.target == nil and g.pivot == nil"));
  EXPECT_EQ(Eval<int>("result = g.clamped"), 0);
}

TEST_F(DeclaredFields, ScriptsWriteWithTheMembersConversions) {
  lua.DoString(
      "g.level = 7.9; g.small = 255; g.ratio = 2; g.label = 12; g.on = nil\n"
      "g.at = Vector3.New(4, 5, 6); g.v4 = Vector4.New(5, 6, 7, 8); g.tint = Color.New(0, 1, 0, 1)\n"
      "g.turn = Quaternion.New(0, 0, 1, 0); g.clamped = 50",
      "=test");
  EXPECT_EQ(gauge->level, 7);  // truncated toward zero, as an int argument is
  EXPECT_EQ(gauge->small, 255);
  EXPECT_FLOAT_EQ(gauge->ratio, 2);
  EXPECT_EQ(gauge->label, "12");  // a string field takes a number, as string arguments do
  EXPECT_FALSE(gauge->on);        // nil reads as false
  EXPECT_EQ(gauge->at, Vector3(4, 5, 6));
  EXPECT_EQ(gauge->v4, Vector4(5, 6, 7, 8));
  EXPECT_EQ(gauge->tint, Color(0, 1, 0, 1));
  EXPECT_FLOAT_EQ(gauge->turn.z, 1);
  EXPECT_EQ(gauge->clamped(), 10);  // through the declared setter
}

// The bound class and field stand in front of each message, and the assigned value counts as
// argument #1. Types aren't swapped for related ones: a GameObject is refused where a Transform is
// expected. A number is refused for a bool too, though nil is accepted.
TEST_F(DeclaredFields, AWrongKindIsAnErrorNamingTheField) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"g.level = 'x'", "Gauge.level: bad argument #1 (number expected, got string)"},
      {"g.small = 256", "Gauge.small: bad argument #1 (number has no integer representation in range)"},
      {"g.small = -1", "Gauge.small: bad argument #1 (number has no integer representation in range)"},
      {"g.ratio = {}", "Gauge.ratio: bad argument #1 (number expected, got table)"},
      {"g.on = 1", "Gauge.on: bad argument #1 (boolean expected, got number)"},
      {"g.label = true", "Gauge.label: bad argument #1 (string expected, got boolean)"},
      {"g.at = 5", "Gauge.at: bad argument #1 (Vector3 expected, got number)"},
      {"g.tint = Vector3.New(1, 1, 1)", "Gauge.tint: bad argument #1 (Color expected, got Vector3)"},
      {"g.target = g", "Gauge.target: bad argument #1 (GameObject expected, got Gauge)"},
      {"g.target = 'holder'", "Gauge.target: bad argument #1 (GameObject expected, got string)"},
      {"g.pivot = go", "Gauge.pivot: bad argument #1 (Transform expected, got GameObject)"},
      {"g.shown = 'x'", "Gauge.shown is read-only"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << " -> " << ErrorOf(c.code);
  }
  // The members still hold their initial values, so a refused write changes nothing.
  EXPECT_EQ(gauge->level, 3);
  EXPECT_EQ(gauge->small, 1);
  EXPECT_FALSE(gauge->target);
}

TEST_F(DeclaredFields, ReferencesHoldObjectsAndComponents) {
  lua.DoString("other = GameObject.New('other'); g.target = other; g.pivot = other.transform", "=test");
  // ASSERT ends the test if the handle is empty, before the next line dereferences it.
  ASSERT_TRUE(gauge->target);
  EXPECT_EQ(gauge->target->name(), "other");
  ASSERT_TRUE(gauge->pivot);
  // Compares addresses: the script's other.transform and the C++ transform() must be the same
  // object, not two alike.
  EXPECT_EQ(gauge->pivot.get(), gauge->target->transform());
  EXPECT_TRUE(Eval<bool>("result = g.target == other and g.pivot == other.transform and g.target.name == 'other'"));
  // A component pushes as its own class.
  lua.DoString("g.pivot = go.transform; result = g.pivot.gameObject.name", "=test");
  EXPECT_EQ(lua.GetGlobal("result").As<std::string>(), "holder");
  // Destroyed objects read as nil; nil clears.
  DestroyImmediate(gauge->target.raw());
  // Nobody cleared target; the handle itself notices that its object is gone.
  EXPECT_TRUE(Eval<bool>("result = g.target == nil"));
  // By now pivot refers to the transform of go, not of the destroyed object, so it is still live
  // here and only the nil assignment can empty it.
  lua.DoString("g.pivot = nil", "=test");
  EXPECT_FALSE(gauge->pivot);
}

TEST_F(DeclaredFields, DerivedClassesFindTheBaseFieldsAndTheirOwn) {
  lua.DoString("d.level = 9; d.notch = 4", "=test");
  // The write through d lands in the Gauge part of the Dial, and the sum below reads it back as 4
  // + 9 = 13.
  EXPECT_EQ(dial->level, 9);
  EXPECT_EQ(dial->notch, 4);
  EXPECT_EQ(Eval<int>("result = d.notch + d.level"), 13);
  // notch belongs to Dial, and reading it on a plain Gauge gives nil instead of raising an error.
  EXPECT_TRUE(Eval<bool>("result = g.notch == nil"));
  EXPECT_NE(ErrorOf("d.notch = 'x'").find("Dial.notch: bad argument #1"), std::string::npos);
}

TEST_F(DeclaredFields, TheBindingsOwnAccessorReplacesTheDeclaredField) {
  EXPECT_EQ(Eval<std::string>("result = g.shown"), "accessor");
  // Dial's own binding doesn't mention shown, so the replacement made on Gauge has to be inherited
  // too and win over the declared field.
  EXPECT_EQ(Eval<std::string>("result = d.shown"), "accessor");
  // Behaviour declares `enabled` and binds its own accessor: the accessor is what runs.
  lua.DoString("g.enabled = false", "=test");
  // Checked from C++ first, so the accessor is known to have changed the component itself and not
  // just what the script reads back.
  EXPECT_FALSE(gauge->enabled());
  EXPECT_FALSE(Eval<bool>("result = g.enabled"));
}

}  // namespace
}  // namespace lt::bindtest
