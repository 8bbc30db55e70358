// Scene objects seen from scripts: creation, lookup, transforms, components by type name,
// activation, and destruction as scripts observe it across frames.
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// A component for scripts to add by type name. It is described twice: to the engine's type
// registry in RegisterMoverType, and to each test's Lua state in the Scene constructor.
struct Mover : Behaviour {
  LT_OBJECT(Mover)
 public:
  float speed = 1.5f;
};

// The guard makes this run once per process, because gtest builds a new Scene for each test. The
// engine's component types go in first, since Mover is built on Behaviour's type.
void RegisterMoverType() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterComponentTypes();
  TypeBuilder<Mover>("Mover", Behaviour::StaticType).Factory().Field("speed", &Mover::speed);
}

class Scene : public ::testing::Test {
 protected:
  Scene() {
    RegisterMoverType();
    // Bindings belong to one Lua state, so unlike the types they are made again for each test.
    bind::RegisterEngine(lua.L());
    bind::Class<Mover, Behaviour>(lua.L(), "Mover").Field("speed", &Mover::speed);
    // DoFile("scene") arrives here as the name scene and opens scene.lua in the scripts folder.
    // The leading @ marks the chunk name as a file name, so Lua errors read scene.lua:line.
    lua.SetFileLoader([](const std::string& name) -> std::optional<LoadedChunk> {
      std::ifstream in(std::string(LANTHORN_SOURCE_DIR) + "/tests/bind/scripts/" + name + ".lua");
      if (!in) return std::nullopt;
      std::stringstream ss;
      ss << in.rdbuf();
      return LoadedChunk{ss.str(), "@" + name + ".lua"};
    });
  }
  // The script hands its value back through the global result, which stays set between calls; code
  // that does not assign it would be judged by the previous value.
  template <class T>
  T Eval(const std::string& code) {
    lua.DoString(code, "=test");
    return lua.GetGlobal("result").As<T>();
  }
  World world;
  LuaState lua;  // declared after the world: closed first, releasing its object references
};

TEST_F(Scene, ScriptsDriveObjectsTransformsAndComponents) {
  lua.DoFile("scene");
  GameObject* hero = GameObject::Find("hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->transform()->position(), Vector3(1, 2, 3));
  auto* mover = hero->GetComponent<Mover>();
  ASSERT_NE(mover, nullptr);
  EXPECT_FLOAT_EQ(mover->speed, 4);
  EXPECT_TRUE(Eval<bool>("result = not IsNull(child)"));  // Destroy takes effect at the end of the frame
  // Completes the frame in which the script ran. The Lua global child keeps its value, but IsNull
  // now reports it, the parent has lost it and Find returns a plain nil.
  world.Step(0.02f);
  EXPECT_TRUE(Eval<bool>("result = IsNull(child) and not IsNull(hero)"));
  EXPECT_EQ(Eval<int>("result = hero.transform.childCount"), 0);
  EXPECT_TRUE(Eval<bool>("result = GameObject.Find('child') == nil"));
}

TEST_F(Scene, AComponentsNameIsItsObjectsName) {
  EXPECT_TRUE(
      Eval<bool>("go = GameObject.New('before'); go.name = 'after'; "
                 "result = go.transform.name == 'after'"));
  EXPECT_TRUE(Eval<bool>("go.transform.name = 'again'; result = go.name == 'again'"));
}

TEST_F(Scene, DestroyedObjectRefusesMethodsNamingThem) {
  lua.DoString("go = GameObject.New('gone'); tr = go.transform");
  // Immediate destruction needs no world.Step, so both go and its transform tr are dead before the
  // first case runs.
  DestroyImmediate(GameObject::Find("gone"));
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"go:SetActive(true)", "GameObject:SetActive: object destroyed"},
      {"local t = go.transform", "GameObject.transform: object destroyed"},
      {"tr.position = Vector3.New(0, 0, 0)", "Transform.position: object destroyed"},
      {"go:AddComponent('Mover')", "GameObject:AddComponent: object destroyed"},
  };
  for (const Case& c : cases) {
    try {
      lua.DoString(c.code, "=test");
      // Records a miss without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.code << ": no error";
    } catch (const LuaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(Eval<bool>("result = IsNull(go) and IsNull(tr)"));
}

TEST_F(Scene, TimeScreenAndDebugReadTheEngine) {
  world.Step(0.25f);
  EXPECT_EQ(Eval<int>("result = Time.frameCount"), Time::frameCount());
  EXPECT_FLOAT_EQ(Eval<float>("result = Time.deltaTime"), 0.25f);
  EXPECT_FLOAT_EQ(Eval<float>("Time.timeScale = 0.5; result = Time.timeScale"), 0.5f);
  EXPECT_THROW(lua.DoString("Time.timeScale = -1"), LuaError);
  // The time scale is static engine state that outlives this Lua state, so the 0.5 set above is
  // undone by hand.
  Time::SetTimeScale(1);
  EXPECT_EQ(Eval<int>("result = Screen.width"), Screen::width());
  std::vector<std::pair<std::string, LogType>> lines;
  int id = Debug::AddListener([&](const std::string& m, const std::string&, LogType t) { lines.emplace_back(m, t); });
  lua.DoString("Debug.Log('hello'); Debug.LogWarning(12); Debug.LogError(nil)");
  // Removed before the first ASSERT, which returns from the test on failure and would leave the
  // listener holding a reference to the dead vector.
  Debug::RemoveListener(id);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::make_pair(std::string("hello"), LogType::Log));
  EXPECT_EQ(lines[1], std::make_pair(std::string("12"), LogType::Warning));
  EXPECT_EQ(lines[2], std::make_pair(std::string("nil"), LogType::Error));
}

}  // namespace
}  // namespace lt::bindtest
