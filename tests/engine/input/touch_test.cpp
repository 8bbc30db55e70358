// Touches: fed events show from the next frame; phases Began, Moved, Stationary, Ended and
// Canceled each last the frames they should; deltas are per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"

namespace lt {
namespace {

struct Feed {
  int finger;
  float x, y;
  TouchPhase phase;
};

// "id:phase@x,y+dx,dy" for every touch this frame, space-separated.
std::string Frame(const std::vector<Feed>& feeds) {
  // All events go in before BeginFrame, which is what makes them visible to the reads below.
  for (const Feed& f : feeds) Input::FeedTouch(f.finger, {f.x, f.y}, f.phase);
  Input::BeginFrame(0.05f);
  // Indexed by the phase's integer value, so the letters must stay in the order of the TouchPhase
  // enumerators.
  static const char* kPhase[] = {"B", "M", "S", "E", "C"};
  std::string out;
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch& t = Input::GetTouch(i);
    if (!out.empty()) out += " ";
    // The casts cut off fractions, so the cases use whole coordinates.
    out += std::to_string(t.fingerId) + ":" + kPhase[static_cast<int>(t.phase)] + "@" +
           std::to_string(static_cast<int>(t.position.x)) + "," + std::to_string(static_cast<int>(t.position.y)) + "+" +
           std::to_string(static_cast<int>(t.deltaPosition.x)) + "," +
           std::to_string(static_cast<int>(t.deltaPosition.y));
  }
  return out;
}

TEST(TouchTest, PhasesFollowTheFedEventsOneFrameLater) {
  using P = TouchPhase;
  // Entry i of seen is the text after frame i; an empty frame shows what a touch turns into when
  // nothing is fed.
  struct Case {
    const char* name;
    std::vector<std::vector<Feed>> frames;
    std::vector<std::string> seen;
  };
  // In "drag", the moves to (5, 0) and (8, 4) merge into one Moved with delta (8, 4) from the last
  // frame's (0, 0). A later move to the same spot reads as Stationary. An ended or canceled touch
  // is listed for one frame and then gone, which is how finger 6 moves up to the first place. A
  // finger that begins again gets delta 0, not (4, 4).
  const std::vector<Case> cases = {
      {"tap",
       {{{0, 10, 20, P::Began}}, {}, {{0, 10, 20, P::Ended}}, {}},
       {"0:B@10,20+0,0", "0:S@10,20+0,0", "0:E@10,20+0,0", ""}},
      {"drag",
       {{{1, 0, 0, P::Began}},
        {{1, 5, 0, P::Moved}, {1, 8, 4, P::Moved}},
        {},
        {{1, 8, 4, P::Moved}},
        {{1, 9, 4, P::Ended}},
        {}},
       {"1:B@0,0+0,0", "1:M@8,4+8,4", "1:S@8,4+0,0", "1:S@8,4+0,0", "1:E@9,4+1,0", ""}},
      {"began and moved in one frame stays Began; began and ended is Ended",
       {{{2, 0, 0, P::Began}, {2, 3, 3, P::Moved}}, {{3, 1, 1, P::Began}, {3, 1, 1, P::Ended}}, {}},
       {"2:B@3,3+0,0", "2:S@3,3+0,0 3:E@1,1+0,0", "2:S@3,3+0,0"}},
      {"moves and ends of a finger that is not down are dropped",
       {{{4, 1, 1, P::Moved}, {5, 1, 1, P::Ended}}, {}},
       {"", ""}},
      {"two fingers keep the order they began in; cancel",
       {{{7, 1, 1, P::Began}}, {{6, 2, 2, P::Began}}, {{7, 1, 1, P::Canceled}}, {{6, 2, 3, P::Moved}}},
       {"7:B@1,1+0,0", "7:S@1,1+0,0 6:B@2,2+0,0", "7:C@1,1+0,0 6:S@2,2+0,0", "6:M@2,3+0,1"}},
      {"Began again for a finger that is down starts it over",
       {{{8, 1, 1, P::Began}}, {{8, 5, 5, P::Began}}},
       {"8:B@1,1+0,0", "8:B@5,5+0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases finish with a finger still down; without this it would show up in the next case's
    // text.
    Input::Reset();
    std::vector<std::string> seen;
    for (const auto& f : c.frames) seen.push_back(Frame(f));
    EXPECT_EQ(seen, c.seen);
  }
  // Only finger 8 is listed at this point, so both indexes are out of range.
  EXPECT_THROW(Input::GetTouch(5), std::out_of_range);
  EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
  // There is no fixture to clean up, and finger 8 would otherwise stay down for later tests.
  Input::Reset();
}

}  // namespace
}  // namespace lt
