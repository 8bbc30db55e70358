// The worked example of docs/architecture.md ("Adding a component"), compiled and run as it
// stands there: a component type declared once, its methods bound beside it, its start-up as a
// registrar, and a script that adds it by name, writes its declared field and calls it.
#include <string>

#include "bind/class_builder.h"
#include "bind/errors.h"
#include "bind/lua_state.h"
#include "engine/core/type_registry.h"
#include "engine/scene/component.h"
#include "host/script/lua_manager.h"
#include "tests/host/script/script_fixture.h"

namespace lt {

// --- beacon.h ---------------------------------------------------------------------------------
// A light that scripts switch on. `range` is serialised: templates, AddComponent by name,
// --dump-scene and scripts all see it from the one declaration in RegisterType.
class Beacon : public Behaviour {
  LT_OBJECT(Beacon)
 public:
  float range = 10.0f;

  void Light() { ++lit_; }
  int litCount() const { return lit_; }

  static void RegisterType();

 private:
  int lit_ = 0;
};

// --- beacon.cpp -------------------------------------------------------------------------------
void Beacon::RegisterType() {
  if (TypeRegistry::Get().Find("Beacon")) return;  // start-up may run more than once (tests)
  TypeBuilder<Beacon>("Beacon", Behaviour::StaticType).Factory().Field("range", &Beacon::range);
}

// --- beacon_bind.cpp --------------------------------------------------------------------------
// Methods and properties only: the declared field `range` reaches scripts by itself.
void BindBeacon(LuaState& lua) {
  bind::Class<Beacon, Behaviour>(lua.L(), "Beacon")
      .Method<&Beacon::Light>("Light")
      .Property("litCount", &Beacon::litCount);
}

// --- register_<folder>.cpp --------------------------------------------------------------------
void RegisterBeaconHost() {
  Beacon::RegisterType();
  LuaManager::Instance().AddRegistrar("beacon", BindBeacon);
}

namespace test {
namespace {

using WorkedExampleTest = ScriptFixture;

TEST_F(WorkedExampleTest, ABeaconIsAddedByNameWrittenAndLitFromAScript) {
  RegisterBeaconHost();  // before the script state exists, as RegisterHost() runs it
  Run(R"(
    local b = GameObject.New("tower"):AddComponent("Beacon")
    b.range = 12.5
    b:Light()
    b:Light()
    result = tostring(b.range) .. " " .. b.litCount
  )");
  EXPECT_EQ(Eval<std::string>("result"), "12.5 2");
  // A wrong kind is an error naming the field; an unknown member cannot be written.
  EXPECT_THROW(Run("GameObject.New('t2'):AddComponent('Beacon').range = 'far'"), LuaError);
  EXPECT_THROW(Run("GameObject.New('t3'):AddComponent('Beacon').colour = 1"), LuaError);
}

}  // namespace
}  // namespace test
}  // namespace lt
