// Key input: events fed during a frame show from the start of the next one, and the
// down/up edges last exactly one frame.
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lt {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
  // "KDU": held, down, up for the key this frame; '-' where false.
  static std::string Frame(KeyCode k) {
    Input::BeginFrame();
    return std::string(Input::GetKey(k) ? "K" : "-") + (Input::GetKeyDown(k) ? "D" : "-") +
           (Input::GetKeyUp(k) ? "U" : "-");
  }
};

TEST_F(InputTest, EdgesLastOneFrameAndFeedsWaitForTheNextFrame) {
  struct Case {
    const char* name;
    std::vector<std::vector<char>> feeds;  // per frame, fed before that frame begins: 'd' / 'u'
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {"press and hold", {{'d'}, {}, {}}, {"KD-", "K--", "K--"}},
      {"press then release", {{'d'}, {}, {'u'}, {}}, {"KD-", "K--", "--U", "---"}},
      {"tap within one frame", {{'d', 'u'}, {}}, {"-DU", "---"}},
      {"release without press", {{'u'}}, {"---"}},
      {"repeated press while held", {{'d'}, {'d'}, {}}, {"KD-", "K--", "K--"}},
      {"release and press again", {{'d'}, {'u', 'd'}, {}}, {"KD-", "KDU", "K--"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input::Reset();
    std::vector<std::string> seen;
    for (const auto& frame : c.feeds) {
      for (char f : frame) {
        if (f == 'd') {
          Input::FeedKeyDown(KeyCode::Escape);
        } else {
          Input::FeedKeyUp(KeyCode::Escape);
        }
      }
      seen.push_back(Frame(KeyCode::Escape));
    }
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(InputTest, FeedIsNotVisibleBeforeTheFrameBegins) {
  Input::BeginFrame();
  Input::FeedKeyDown(KeyCode::Return);
  EXPECT_FALSE(Input::GetKey(KeyCode::Return));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Return));
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Return));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape)) << "keys are independent";
}

TEST_F(InputTest, KeyNames) {
  EXPECT_EQ(KeyCodeFromName("Escape"), KeyCode::Escape);
  EXPECT_EQ(KeyCodeFromName("Menu"), KeyCode::Menu);
  EXPECT_EQ(KeyCodeFromName("Return"), KeyCode::Return);
  EXPECT_EQ(KeyCodeFromName("escape"), KeyCode::None) << "names are case-sensitive";
  EXPECT_EQ(KeyCodeFromName(""), KeyCode::None);
}

}  // namespace
}  // namespace lt
