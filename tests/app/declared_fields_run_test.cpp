// A component's fields declared once (in its type declaration, never in its binding) seen by a
// script through the real lanthorn, and by --dump-scene: read, write, the member's conversions
// and a wrong kind as an error naming the field.
#include <nlohmann/json.hpp>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

// Writes a label's fields from Lua, reads them back in the same script, and then looks for the
// same values in the scene dump written when the run ends. The two views must agree, so a
// conversion or a refused write is tested both as the script sees it and as the component finally
// holds it.
class DeclaredFieldsRunTest : public RunFixture {};

TEST_F(DeclaredFieldsRunTest, ScriptsAndTheSceneDumpSeeTheDeclaration) {
  // Assignments are statements in Lua, so each write that should fail is wrapped in a function for
  // pcall. The searches pass true for a plain match, because the brackets and dots in the messages
  // would otherwise act as pattern characters.
  Script("Main.lua", R"lua(
    local function check(name, ok) print((ok and "ok " or "FAIL ") .. name) end
    local go = GameObject.New("Labels")
    local label = go:AddComponent("UILabel")
    check("declared defaults read", label.maxLineCount == 0 and label.supportEncoding == true)
    label.maxLineCount = 3
    label.supportEncoding = false
    label.spacingX = 2.9
    label.text = 42
    check("int written", label.maxLineCount == 3)
    check("bool written", label.supportEncoding == false)
    check("int truncated toward zero", label.spacingX == 2)
    check("string takes a number", label.text == "42")
    local ok, err = pcall(function() label.maxLineCount = "many" end)
    check("wrong kind names the field", not ok and
      string.find(err, "UILabel.maxLineCount: bad argument #1 (number expected, got string)", 1, true) ~= nil)
    ok, err = pcall(function() label.supportEncoding = 1 end)
    check("wrong kind for a bool", not ok and string.find(err, "UILabel.supportEncoding: bad argument #1", 1, true) ~= nil)
    check("a failed write changes nothing", label.maxLineCount == 3)
    check("unknown keys stay errors", not pcall(function() label.noSuchField = 1 end))
    print("done")
    function Main_Update() end
  )lua");
  Script("SceneManager.lua", "return {}");
  const fs::path dump = dir_ / "scene.json";
  RunResult r = Lanthorn({"--no-update", "--scripts", scripts().string(), "--persistent", persistent().string(),
                          "--fps", "0", "--fixed-delta", "0.0333", "--frames", "120", "--dump-scene", dump.string()});
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.code, 0) << all;
  EXPECT_EQ(Occurrences(all, "FAIL"), 0u) << all;
  EXPECT_EQ(Occurrences(all, "ok "), 9u) << all;
  EXPECT_NE(all.find("done"), std::string::npos) << all;

  const nlohmann::json scene = nlohmann::json::parse(ReadFile(dump));
  // Points into `scene`, so it is valid only while that document lives. It stays null when the
  // object or its component is missing from the dump.
  const nlohmann::json* fields = nullptr;
  for (const auto& o : scene.at("objects"))
    if (o.value("name", "") == "Labels")
      for (const auto& c : o.at("components"))
        if (c.value("type", "") == "UILabel") fields = &c.at("fields");
  ASSERT_NE(fields, nullptr) << ReadFile(dump);
  // Still 3: the refused write of "many" came after the 3 and left no trace.
  EXPECT_EQ(fields->at("maxLineCount"), 3);
  EXPECT_EQ(fields->at("supportEncoding"), false);
  EXPECT_EQ(fields->at("spacingX"), 2);
  EXPECT_EQ(fields->at("text"), "42");
}

}  // namespace
}  // namespace lt::testing
