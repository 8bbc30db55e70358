// Arguments of Helper's statics as scripts pass them: the log facades show whatever was passed
// (as Debug's and print do: nothing is "nil", several values are joined by a tab), and the
// text operations take a number wherever they take a string.
#include "tests/host/script/helper_fixture.h"

namespace lt::test {
namespace {

using HelperArgumentsTest = HelperFixture;

TEST_F(HelperArgumentsTest, LogFacadesShowEveryValuePassed) {
  struct LogCase {
    const char* call;
    LogType type;
    const char* line;
  } cases[] = {
      {"Helper.Log()", LogType::Log, "nil"},
      {"Helper.Log('a', 'b', 3)", LogType::Log, "a\tb\t3"},
      {"Helper.Log(12)", LogType::Log, "12"},
      {"Helper.LogWarning()", LogType::Warning, "nil"},
      {"Helper.LogWarning('w', nil, true)", LogType::Warning, "w\tnil\ttrue"},
      {"Helper.LogError()", LogType::Error, "nil"},
      {"Helper.LogError('e', 1.5)", LogType::Error, "e\t1.5"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.call);
    logs_.clear();
    Run(c.call);
    ASSERT_EQ(logs_.size(), 1u);
    EXPECT_EQ(logs_[0].type, c.type);
    EXPECT_EQ(logs_[0].text, c.line);
  }
}

TEST_F(HelperArgumentsTest, TextOperationsTakeNumbersForStrings) {
  const Case cases[] = {
      {"Helper.GetStringLength(12345)", "5"},
      {"Helper.StringInsert(12, 3, 1)", "132"},
      {"Helper.StringRemove(1234, 2)", "12"},
      {"Helper.String2Ints(7)[1]", "7"},
      {"Helper.getMD5Str(1) == Helper.getMD5Str('1')", "true"},
      {"Helper.GetStringLength({})", "string expected, got table", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    std::string got = Eval<std::string>(std::string("try(function() return ") + c.expr + " end)");
    if (c.error)
      EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    else
      EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace lt::test
