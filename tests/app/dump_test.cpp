// --dump-scene (the scene as JSON, at exit and on SIGUSR1) and --dump-api / --api-docs (the
// script API from the live registrations), run through the real lanthorn.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>

#include "tests/app/live_run.h"

namespace lt::testing {
namespace {

using nlohmann::json;

// Each test starts lanthorn as a separate process, waits for it to end and then examines what it
// left: scene dumps, the API listing, generated pages or plain output. The scene test also steers
// its process while it runs, through the console and a signal, and waits for a printed line after
// each step so that it never reads a result too early. Small dumps are parsed and searched with
// Named and ComponentOf; the very deep one is checked as text with JsonDepth.
class DumpTest : public TempFolderTest {};

// The object named `name` among `list` (an "objects" or "children" array), or nullptr.
const json* Named(const json& list, const std::string& name) {
  // The first match wins, and an entry without a name counts as "". The result points into `list`,
  // so the parsed document must outlive it.
  for (const json& o : list)
    if (o.value("name", "") == name) return &o;
  return nullptr;
}
// `obj` must have a "components" array, or at() throws; a component without a type is merely
// passed over. The result points into `obj`.
const json* ComponentOf(const json& obj, const std::string& type) {
  for (const json& c : obj.at("components"))
    if (c.value("type", "") == type) return &c;
  return nullptr;
}

// The script logs "scene ready" on its third update, so the signal is sent only once the objects
// exist and frames are running. Setting Stage to 2 from the console makes the next update move the
// child; the script then sets Stage to 3, so the move and its log line happen once.
TEST_F(DumpTest, SceneAtExitAndOnSignal) {
  // A small scene of the script's own.
  Script("Main.lua", R"(
    local root = GameObject.New("Root")
    root.transform.position = Vector3.New(10, 0, 0)
    local child = GameObject.New("英雄")
    child.transform:SetParent(root.transform, false)
    child.transform.localPosition = Vector3.New(1, 2, 3)
    child.tag = "Hero"
    local hidden = GameObject.New("Hidden\t\"quoted\"")
    hidden.transform:SetParent(root.transform, false)
    hidden:SetActive(false)
    local under = GameObject.New("UnderHidden")
    under.transform:SetParent(hidden.transform, false)
    local refresh = root:AddComponent("LuaRefresh")
    refresh.lua_file_ = "Other"
    local n = 0
    function Main_Update()
      n = n + 1
      if n == 3 then Debug.Log("scene ready") end
      if Stage == 2 then Stage = 3; child.transform.localPosition = Vector3.New(5, 5, 5); Debug.Log("moved") end
    end
  )");
  Script("SceneManager.lua", "return {}");
  const fs::path file = dir_ / "scene.json";
  // The script never quits by itself; the 120 seconds only bound a run whose console command fails
  // to arrive.
  LiveRun run(Args({"--console", "--fps", "30", "--seconds", "120", "--dump-scene", file.string()}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("scene ready")) << run.Output();
  ::kill(run.pid(), SIGUSR1);
  // The signal is handled at some later moment, so the file may be read only after this line
  // appears.
  ASSERT_TRUE(run.WaitFor("lanthorn: scene written to " + file.string())) << run.Output();
  // Parsed now because the dump at exit goes to the same path and replaces this one.
  const json atSignal = json::parse(ReadFile(file));
  ASSERT_TRUE(run.Send("Stage = 2\n"));
  ASSERT_TRUE(run.WaitFor("moved")) << run.Output();
  ASSERT_TRUE(run.Send("Application.Quit()\n"));
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  const json atExit = json::parse(ReadFile(file));
  // rfind with position 0 matches only at the start of a name. The dump itself has no dot after
  // "json" and passes, while a leftover such as scene.json.x would fail.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("scene.json.", 0), std::string::npos)
        << "nothing left beside the dump: " << e.path();

  // The same checks fit both dumps, since the only change between them is the child's position.
  for (const json* dump : {&atSignal, &atExit}) {
    const json& objects = dump->at("objects");
    EXPECT_NE(Named(objects, "GameLogic"), nullptr) << "the start scene's logic object";
    const json* root = Named(objects, "Root");
    ASSERT_NE(root, nullptr);
    const json* refresh = ComponentOf(*root, "LuaRefresh");
    ASSERT_NE(refresh, nullptr) << "a component added by the script";
    EXPECT_EQ(refresh->at("fields").at("lua_file_"), "Other") << "its registered fields";
    EXPECT_EQ(refresh->at("fields").at("enabled"), true) << "and its base's";
    const json* hero = Named(root->at("children"), "英雄");
    ASSERT_NE(hero, nullptr) << "UTF-8 names kept as they are";
    EXPECT_EQ(hero->at("tag"), "Hero");
    // Parsing has already undone the JSON escapes, so the name is compared with its real tab and
    // quotes.
    const json* hidden = Named(root->at("children"), "Hidden\t\"quoted\"");
    ASSERT_NE(hidden, nullptr) << "names escaped";
    EXPECT_EQ(hidden->at("activeSelf"), false);
    const json* under = Named(hidden->at("children"), "UnderHidden");
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->at("activeSelf"), true);
    EXPECT_EQ(under->at("activeInHierarchy"), false) << "inactive through its parent";
  }
  // World positions: the parent's position plus the child's local one.
  const json* heroAtSignal = Named(Named(atSignal.at("objects"), "Root")->at("children"), "英雄");
  // These chained lookups have no null checks of their own: the ASSERTs in the loop above have
  // already ended the test if Root or its child is missing from either dump.
  const json* heroAtExit = Named(Named(atExit.at("objects"), "Root")->at("children"), "英雄");
  // Root stands at (10, 0, 0) and the child's local position is (1, 2, 3), which gives (11, 2, 3).
  EXPECT_EQ(heroAtSignal->at("position"), json::parse("[11, 2, 3]"));
  EXPECT_EQ(heroAtExit->at("position"), json::parse("[15, 5, 5]")) << "the exit dump sees the later change";
  EXPECT_EQ(ComponentOf(*heroAtExit, "Transform")->at("fields").at("localPosition"), json::parse("[5, 5, 5]"));
  EXPECT_LT(atSignal.at("frame").get<int>(), atExit.at("frame").get<int>());
}

// The nesting of a JSON text, read without recursion: the deepest bracket level, or -1 when
// the brackets, quotes or escapes do not close properly.
int JsonDepth(const std::string& text) {
  // Holds the brackets still open, innermost last. For {"a": [1]} it grows to two entries and is
  // empty again at the end, so the result is 2.
  std::string stack;
  size_t deepest = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A backslash skips the next character, so an escaped quote does not end the string; a
      // backslash at the very end leaves `quoted` set and gives -1. The cast below matters where
      // char is signed: bytes of UTF-8 text would be negative there and pass for control
      // characters.
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
      else if (static_cast<unsigned char>(c) < 0x20)
        return -1;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      stack.push_back(c);
      deepest = std::max(deepest, stack.size());
    } else if (c == ']' || c == '}') {
      // A closing bracket must match the innermost open one, so "[}" gives -1, as does a closer
      // with nothing open.
      if (stack.empty() || stack.back() != (c == ']' ? '[' : '{')) return -1;
      stack.pop_back();
    }
  }
  // Text without brackets gives 0. Commas, colons and values are not checked.
  return quoted || !stack.empty() ? -1 : static_cast<int>(deepest);
}

// A chain 100 000 objects deep (built from the bottom, so that building it costs the engine no
// deep walks) is written whole, without exhausting the stack.
TEST_F(DumpTest, ADeepHierarchyIsWrittenWhole) {
  // Each round puts a new parent above the current top, so Deep1 ends up at the bottom and the
  // last object made is renamed DeepTop.
  Script("Main.lua", R"(
    local top = GameObject.New("Deep1")
    for i = 2, 100000 do
      local up = GameObject.New("Deep" .. i)
      top.transform:SetParent(up.transform, false)
      top = up
    end
    top.name = "DeepTop"
    function Main_Update() end
  )");
  Script("SceneManager.lua", "return {}");
  const fs::path file = dir_ / "deep.json";
  LiveRun run(Args({"--fps", "0", "--frames", "10", "--dump-scene", file.string()}), dir_ / "out.txt");
  ASSERT_TRUE(run.started());
  ASSERT_EQ(run.Wait(std::chrono::seconds(300)), 0) << run.Output();
  const std::string text = ReadFile(file);
  // Per object: its own {, the children [ ; the chain adds two levels an object.
  EXPECT_GE(JsonDepth(text), 2 * 100000) << "well formed and as deep as the chain";
  // The renamed top still begins with Deep, so it is counted with Deep1 to Deep99999.
  EXPECT_EQ(Occurrences(text, "\"name\": \"Deep"), 100000u);
  // The closing quote in the search text keeps Deep1 from matching Deep10 and the like.
  const size_t top = text.find("\"name\": \"DeepTop\""), bottom = text.find("\"name\": \"Deep1\"");
  ASSERT_NE(top, std::string::npos);
  ASSERT_NE(bottom, std::string::npos);
  EXPECT_LT(top, bottom) << "parents before their children";
}

TEST_F(DumpTest, ADumpFileThatCannotBeWrittenIsRefusedAtStart) {
  struct Case {
    std::string file, says;
  };
  for (const Case& c : {Case{(dir_ / "missing" / "scene.json").string(), "no folder"},
                        Case{dir_.string(), "is a folder, not a file"}}) {
    LiveRun run(Args({"--frames", "1", "--dump-scene", c.file}), dir_ / "out.txt");
    // Tells only that the process was launched; it is expected to hold even though the arguments
    // are then refused.
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), 2) << c.file;
    EXPECT_NE(run.Output().find(c.says), std::string::npos) << run.Output();
  }
}

TEST_F(DumpTest, DumpApiListsTheRegisteredClassesTheSameWayEachTime) {
  LiveRun first({"--dump-api"}, dir_ / "api1.txt");
  ASSERT_TRUE(first.started());
  EXPECT_EQ(first.Wait(), 0);
  // A second process, not a second listing in the first, so an order that changes from one run to
  // the next would show up.
  LiveRun second({"--dump-api"}, dir_ / "api2.txt");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Wait(), 0);
  const std::string api = first.Output();
  EXPECT_EQ(api, second.Output()) << "deterministic";
  // Entries ending in a newline pin the whole rest of the line. The two SetParent overloads are
  // one entry because they must be adjacent and in this order.
  for (const char* line : {
           "class GameObject : Object\n",
           "  static Find(string) -> GameObject\n",
           "  method SetParent(Transform)\n  method SetParent(Transform, boolean)\n",  // overloads in order
           "  property position: Vector3 (read/write)\n",
           "  field x: number (read/write)\n",  // a plain field (Vector3.x)
           "  operator __add(Vector3, Vector3) -> Vector3\n",
           "class Transform : Component\n",
           "table Helper\n",
           "class Premier",
           "  static property Instance: Premier (read-only)\n",
           "enum ENDPOINT\n  ENDPOINT_NONE = 0\n",
           "table PlayerPrefs\n",
       })
    EXPECT_NE(api.find(line), std::string::npos) << line << "\n" << api.substr(0, 3000);
  EXPECT_FALSE(fs::exists(fs::current_path() / "persistent") && !fs::exists(dir_ / "persist"))
      << "the listing writes no data folder";
}

// docs/api is exactly what the registrations and the notes give; regenerate it with
// scripts/gen-api-docs when this fails.
TEST_F(DumpTest, ApiDocsAreWhatTheRegistrationsGive) {
  const fs::path docs = fs::path(LANTHORN_SOURCE_DIR) / "docs" / "api";
  const fs::path out = dir_ / "api";
  fs::create_directories(out);
  // The generator works on a temporary folder with its own copy of the notes, so the committed
  // pages are not touched. The copy is also in the comparison below, which shows that the run left
  // it unchanged.
  fs::copy_file(docs / "_notes.md", out / "_notes.md");
  // A page of a class that is gone is removed; a file the generator did not write stays.
  std::ofstream(out / "Gone.md") << "# Gone\n\nKind: class. [All classes](README.md)\n";
  // Each temporary stream closes at the end of its statement, so both pages are on disk before the
  // run starts.
  std::ofstream(out / "mine.md") << "# My own notes\n";
  LiveRun run({"--api-docs", out.string()}, dir_ / "gen.txt");
  ASSERT_TRUE(run.started());
  ASSERT_EQ(run.Wait(), 0) << run.Output();
  EXPECT_EQ(run.Output().find("warning"), std::string::npos) << "every note names a registered class\n" << run.Output();
  std::set<std::string> generated, committed;
  EXPECT_FALSE(fs::exists(out / "Gone.md"));
  ASSERT_TRUE(fs::exists(out / "mine.md"));
  // Taken away before the names are collected, or the two sets would differ by this page.
  fs::remove(out / "mine.md");
  for (const auto& e : fs::directory_iterator(out)) generated.insert(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(docs)) committed.insert(e.path().filename().string());
  EXPECT_EQ(generated, committed) << "pages added or removed: run scripts/gen-api-docs";
  for (const std::string& name : generated)
    EXPECT_EQ(ReadFile(out / name), ReadFile(docs / name)) << name << " differs: run scripts/gen-api-docs";
  // The classes scripts use most carry a purpose line and an example.
  for (const char* name : {"GameObject", "Transform", "Helper", "Premier", "Network", "HotResManager",
                           "LuaMonoBehavior", "TimerManager", "Debug", "Vector3", "PlayerPrefs", "Time"}) {
    // Read from the committed folder, not from the fresh output.
    const std::string page = ReadFile(docs / (std::string(name) + ".md"));
    EXPECT_EQ(page.find("No description yet"), std::string::npos) << name;
    EXPECT_NE(page.find("```lua"), std::string::npos) << name << " has no example";
  }
}

// Every example of the notes runs as written, as the body of a Main.lua, without an error.
TEST_F(DumpTest, TheNotesExamplesRun) {
  const std::string notes = ReadFile(fs::path(LANTHORN_SOURCE_DIR) / "docs" / "api" / "_notes.md");
  struct Example {
    std::string section, code;
  };
  std::vector<Example> examples;
  std::istringstream in(notes);
  std::string line, section, code;
  bool inLua = false;
  while (std::getline(in, line)) {
    // Tested before the headings, so a line inside an example that starts with "## " stays code.
    // An example whose fence is never closed is not added.
    if (inLua && line == "```") {
      examples.push_back({section, code});
      inLua = false;
    } else if (inLua) {
      code += line + "\n";
    } else if (line == "```lua") {
      inLua = true;
      code.clear();
    } else if (line.rfind("## ", 0) == 0) {
      section = line.substr(3);
    }
  }
  // Without a minimum, notes that yield no examples would pass with nothing run.
  ASSERT_GE(examples.size(), 12u);
  Script("SceneManager.lua", "return {}");
  for (const Example& e : examples) {
    // An example that defines its own Main_Update keeps it; the others get an empty one.
    Script("Main.lua", e.code + "\nif not Main_Update then function Main_Update() end end\n");
    LiveRun run(Args({"--fps", "0", "--frames", "40", "--fail-on-error"}), dir_ / "out.txt");
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), 0) << e.section << "\n" << run.Output();
    EXPECT_EQ(run.Output().find("[error]"), std::string::npos) << e.section << "\n" << run.Output();
  }
}

}  // namespace
}  // namespace lt::testing
