// Arguments as scripts pass them: optional trailing arguments left out, one rule for every
// string kind, and the Debug log facades showing whatever was passed.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "tests/bind/bind_fixture.h"

namespace lt::bindtest {
namespace {

// A host class whose methods end in an optional argument of each kind a binding reads.
struct Opts {
  // b is a plain bool, so leaving it out reads as false, and o:Flag('x') gives "x:false". The
  // string before it has no such default, and o:Flag() is an error.
  std::string Flag(const std::string& what, bool b) { return what + (b ? ":true" : ":false"); }
  // The optional keeps an absent number apart from a real 0: o:Count() gives "none", where a plain
  // int parameter would raise an error, as Need does.
  std::string Count(std::optional<int> n) { return n ? std::to_string(*n) : "none"; }
  std::string Text(int k, std::optional<std::string> s) { return std::to_string(k) + ":" + s.value_or("none"); }
  // A missing pointer argument arrives as null, which is why the result tests c before naming it.
  std::string Target(Counter* c) { return c ? "counter" : "nil"; }
  std::string Callback(std::function<void()> f) { return f ? "function" : "empty"; }
  std::string Need(int n) { return std::to_string(n); }
  // Every string kind the binding converts.
  std::string Owned(std::string s) { return s; }
  std::string ByRef(const std::string& s) { return s; }
  // Copies the bytes out before returning, so the view has to stay valid only for the length of
  // the call.
  std::string View(std::string_view s) { return std::string(s); }
  // The std::string built from s needs a non-null pointer, so the binding has to refuse nil before
  // the call gets here. The o:Chars(nil) row below checks that.
  std::string Chars(const char* s) { return s; }
  // Reads both arguments in one expression, so the texts made from two numbers must be alive
  // together. If they shared one buffer, o:Two(7, 8) could not give "7|8".
  std::string Two(std::string_view a, const char* b) { return std::string(a) + "|" + b; }
};

// BindTest's constructor has already bound the math types and test classes when this one adds the
// engine and Opts. The globals o and counter point at members of the fixture, so scripts work on
// the very objects the test holds.
class Arguments : public BindTest {
 protected:
  Arguments() {
    bind::RegisterEngine(lua.L());
    // View and Chars are registered both as methods and as statics, so o:View('v') and
    // Opts.View(42) each have to reach a working function.
    bind::Class<Opts>(lua.L(), "Opts")
        .Method("Flag", &Opts::Flag)
        .Method("Count", &Opts::Count)
        .Method("Text", &Opts::Text)
        .Method("Target", &Opts::Target)
        .Method("Callback", &Opts::Callback)
        .Method("Need", &Opts::Need)
        .Method("Owned", &Opts::Owned)
        .Method("ByRef", &Opts::ByRef)
        .Method("View", &Opts::View)
        .Method("Chars", &Opts::Chars)
        .Method("Two", &Opts::Two)
        .Static("View", [](std::string_view s) { return std::string(s); })
        .Static("Chars", [](const char* s) { return std::string(s); });
    lua.SetGlobal("o", &opts);
    lua.SetGlobal("counter", &counter);
    // The listener captures this and appends to logs_, so it must not outlive the fixture. Its
    // second string is ignored.
    listener_ =
        Debug::AddListener([this](const std::string& m, const std::string&, LogType t) { logs_.emplace_back(t, m); });
  }
  // The destructor body runs before the members are destroyed, so the listener is gone while logs_
  // still exists.
  ~Arguments() override { Debug::RemoveListener(listener_); }

  World world;
  Opts opts;
  Counter counter;
  // Type first and message second, the reverse of the order in which the listener receives them.
  std::vector<std::pair<LogType, std::string>> logs_;
  // The id from AddListener, kept because RemoveListener needs it.
  int listener_ = 0;
};

// Each row's expression is assigned to the global result and compared as a string, so rows of
// different types share one table.
TEST_F(Arguments, OptionalTrailingArgumentsLeftOutReadAsAbsent) {
  // The child hangs under the parent so that GetComponentsInChildren('Transform') finds two: the
  // parent's own and the child's.
  lua.DoString(
      "parent = GameObject.New('parent')\n"
      "child = GameObject.New('child')\n"
      "child.transform:SetParent(parent.transform)\n",
      "=setup");
  struct Case {
    const char* call;  // a Lua expression giving a string
    const char* expect;
  };
  // Row order matters, since the rows share parent and child. SetActive() reads its missing bool
  // as false and leaves the child inactive; the next row switches it back on. The count of 2 is
  // taken before either.
  const Case cases[] = {
      // Host methods of each parameter kind, called without their last argument.
      {"o:Flag('x')", "x:false"},
      {"o:Flag('x', true)", "x:true"},
      {"o:Count()", "none"},
      {"o:Count(3)", "3"},
      {"o:Text(1)", "1:none"},
      {"o:Text(1, 'y')", "1:y"},
      {"o:Target()", "nil"},
      {"o:Target(counter)", "counter"},
      {"o:Callback()", "empty"},
      {"o:Callback(function() end)", "function"},
      // The engine's methods with an optional last argument.
      {"tostring(parent:GetComponentInChildren('Transform') == parent.transform)", "true"},
      {"tostring(parent:GetComponentInChildren('Transform', true) == parent.transform)", "true"},
      {"tostring(#parent:GetComponentsInChildren('Transform'))", "2"},
      {"(function() child:SetActive() return tostring(child.activeSelf) end)()", "false"},
      {"(function() child:SetActive(true) return tostring(child.activeSelf) end)()", "true"},
      {"(function() local g = GameObject.New() return g.name end)()", "GameObject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    lua.DoString(std::string("result = ") + c.call, "=test");
    EXPECT_EQ(lua.GetGlobal("result").As<std::string>(), c.expect);
  }
  // A required argument left out is named as missing, not as whatever lies above the stack.
  EXPECT_NE(ErrorOf("o:Need()").find("Opts:Need: bad argument #1 (number expected, got no value)"), std::string::npos)
      << ErrorOf("o:Need()");
  // Flag's bool may be left out but its string may not, so the error names argument #1.
  EXPECT_NE(ErrorOf("o:Flag()").find("bad argument #1 (string expected, got no value)"), std::string::npos)
      << ErrorOf("o:Flag()");
}

TEST_F(Arguments, EveryStringKindAcceptsNumbersAndRefusesOtherValues) {
  struct Case {
    const char* call;
    const char* expect;  // result, or the error text it contains
    // Chooses how expect is used: the exact result when false, a part of the error message when
    // true.
    bool error;
  };
  const Case cases[] = {
      {"o:Owned('a\\0b')", "a\0b", false},
      {"o:Owned(12)", "12", false},
      {"o:ByRef(1.5)", "1.5", false},
      {"o:View(12)", "12", false},
      {"o:View('v')", "v", false},
      {"o:Chars(-3)", "-3", false},
      {"o:Two(7, 8)", "7|8", false},
      {"Opts.View(42)", "42", false},
      {"Opts.Chars(0.25)", "0.25", false},
      {"o:Owned({})", "Opts:Owned: bad argument #1 (string expected, got table)", true},
      {"o:View(true)", "Opts:View: bad argument #1 (string expected, got boolean)", true},
      {"o:Chars(nil)", "Opts:Chars: bad argument #1 (string expected, got nil)", true},
      {"o:Two('a', {})", "Opts:Two: bad argument #2 (string expected, got table)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.error) {
      // If nothing is raised, ErrorOf returns "(no error)", which contains none of the expected
      // texts, so a call that wrongly succeeds fails here.
      std::string e = ErrorOf(std::string("result = ") + c.call);
      EXPECT_NE(e.find(c.expect), std::string::npos) << e;
    } else {
      lua.DoString(std::string("result = ") + c.call, "=test");
      // As a const char*, "a\0b" ends at its first NUL and would compare as just "a". The row with
      // the embedded NUL therefore gets its expected value rebuilt with an explicit length of 3.
      std::string want = std::string(c.call) == "o:Owned('a\\0b')" ? std::string("a\0b", 3) : c.expect;
      EXPECT_EQ(lua.GetGlobal("result").As<std::string>(), want);
    }
  }
  // The caller's number stays a number; an overload of a string kind still loses to a number.
  EXPECT_TRUE(Eval<bool>("local n = 5; o:View(n); o:Chars(n); result = type(n) == 'number'"));
  // Both the int and the string overload could take 5, as the rows above turn numbers into
  // strings, so the exact kind has to win.
  EXPECT_EQ(Eval<std::string>("result = Over.Pick(5)"), "int");
  EXPECT_EQ(Eval<std::string>("result = Over.Pick('5')"), "string");
}

// Each call must produce one log entry however many values it is given. Values are joined with
// tabs, a nil in the middle keeps its place, and a call with no values logs "nil" just as
// Debug.Log(nil) does.
TEST_F(Arguments, DebugLogShowsEveryValuePassed) {
  struct Case {
    const char* call;
    LogType type;
    const char* line;
  };
  const Case cases[] = {
      {"Debug.Log()", LogType::Log, "nil"},
      {"Debug.Log(nil)", LogType::Log, "nil"},
      {"Debug.Log('a', 'b', 3)", LogType::Log, "a\tb\t3"},
      {"Debug.Log(1.5, true, nil, 'x')", LogType::Log, "1.5\ttrue\tnil\tx"},
      {"Debug.Log(setmetatable({}, {__tostring = function() return 'T' end}))", LogType::Log, "T"},
      {"Debug.LogWarning()", LogType::Warning, "nil"},
      {"Debug.LogWarning('w', 2)", LogType::Warning, "w\t2"},
      {"Debug.LogError()", LogType::Error, "nil"},
      {"Debug.LogError('e', 'f')", LogType::Error, "e\tf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Drops the previous row's entry so that the count below belongs to this call alone.
    logs_.clear();
    lua.DoString(c.call, "=test");
    // ASSERT stops the test here when nothing was logged, before logs_[0] is read.
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0].first, c.type);
    EXPECT_EQ(logs_[0].second, c.line);
  }
}

}  // namespace
}  // namespace lt::bindtest
