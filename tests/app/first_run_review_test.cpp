// The command line as a newcomer meets it, through the real executable: a mistyped or repeated
// option is named as such, and --help gives every option that takes a value its default.
#include <regex>
#include <sstream>

#include "tests/app/run_fixture.h"

namespace lt::testing {
namespace {

class FirstRunReviewTest : public RunFixture {};

TEST_F(FirstRunReviewTest, CommandLineMistakesAreNamedAsWhatTheyAre) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
    const char* never;  // a misleading text the message must not hold
  };
  const Case cases[] = {
      // The mistyped option's value must not be taken for a missing script folder.
      {{"--frams", "3"}, "--frams", "no folder"},
      {{"--fps", "1", "--fps", "2"}, "--fps: given 2 times; give it once\n", "At Most"},
      {{(dir_ / "missing").string()}, "DIR: no folder", "not expected"},
      {{scripts().string(), (dir_ / "other").string()}, "not expected", "no folder"},
  };
  for (const Case& c : cases) {
    std::ostringstream shown;
    for (const auto& a : c.args) shown << a << ' ';
    SCOPED_TRACE(shown.str());
    RunResult r = Lanthorn(c.args + std::vector<std::string>{"--persistent", persistent().string()});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.never), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Run with --help for more information."), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(persistent())) << "refused before anything ran";
  }
}

TEST_F(FirstRunReviewTest, HelpGivesEveryOptionWithAValueItsDefault) {
  RunResult h = Lanthorn({"--help"});
  ASSERT_EQ(h.code, 0);
  // "  --name ARG   description": an option that takes a value; an option that only acts and
  // exits (--api-docs) has nothing to default to.
  const std::regex valued(R"(^  (--[a-z-]+) [A-Z][A-Za-z=]*( \.\.\.)? +(.*)$)");
  std::istringstream in(h.out);
  std::string line;
  int seen = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, valued)) continue;
    ++seen;
    if (m[3].str().find("then exit") != std::string::npos) continue;
    EXPECT_NE(m[3].str().find("[default: "), std::string::npos) << m[1] << " shows no default\n" << line;
  }
  EXPECT_GE(seen, 12) << "the options with a value were found\n" << h.out;
}

}  // namespace
}  // namespace lt::testing
