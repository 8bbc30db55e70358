// The frame timer list: counted and endless firing, the start delay, pausing, and changes to
// the list made by handlers while the backward walk is running.
#include "host/data/timer_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace lt {
namespace {

class TimerManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { tm_.Clear(); }

  // Runs `frames` updates of `dt` and returns the 1-based update numbers at which `count`
  // changed.
  std::vector<int> FiringFrames(int frames, float dt, const int& count) {
    std::vector<int> at;
    for (int i = 1; i <= frames; ++i) {
      int before = count;
      tm_.Update(dt);
      if (count != before) at.push_back(i);
    }
    return at;
  }

  TimerManager tm_;
};

TEST_F(TimerManagerTest, CountedTimerFiresAtItsIntervalThenFallsSilent) {
  auto t = tm_.Add();
  t->times_ = 2;
  t->SetDuration(1.0f);
  int fired = 0;
  t->eOnTimer.Add([&] { ++fired; });
  EXPECT_EQ(FiringFrames(8, 0.6f, fired), (std::vector<int>{2, 4}));
  EXPECT_EQ(t->times_, 0);
  EXPECT_EQ(tm_.Timers().size(), 1u);  // inert but still listed until removed
}

TEST_F(TimerManagerTest, AHandlerThatRaisesStillUsesUpItsFiring) {
  auto t = tm_.Add();
  t->times_ = 1;
  t->SetDuration(0.5f);
  int calls = 0;
  t->eOnTimer.Add([&] {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  EXPECT_THROW(tm_.Update(0.5f), std::runtime_error);
  EXPECT_EQ(t->times_, 0);
  for (int i = 0; i < 5; ++i) EXPECT_NO_THROW(tm_.Update(0.5f));
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerManagerTest, CountedTimerWithoutHandlerKeepsItsFirings) {
  auto t = tm_.Add();
  t->times_ = 3;
  t->SetDuration(0.5f);
  for (int i = 0; i < 10; ++i) tm_.Update(0.5f);
  EXPECT_EQ(t->times_, 3);
  EXPECT_EQ(t->elapsed_, 0.0f);  // each elapsed interval still restarts the clock
}

TEST_F(TimerManagerTest, NewTimerIsInertAndAccumulatesNothing) {
  auto t = tm_.Add();
  int fired = 0;
  t->eOnTimer.Add([&] { ++fired; });
  tm_.Update(5.0f);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(t->elapsed_, 0.0f);
}

TEST_F(TimerManagerTest, DelayThenEndlessInterval) {
  auto t = tm_.Add();
  t->loop_forever_ = true;
  t->SetDuration(1.0f);
  int delay_end = 0, fired = 0;
  t->SetDelay(2.0f, [&] { ++delay_end; });
  t->eOnTimer.Add([&] { ++fired; });
  EXPECT_EQ(delay_end, 0);
  std::vector<int> delay_at, fire_at;
  for (int i = 1; i <= 10; ++i) {
    int d = delay_end, f = fired;
    tm_.Update(0.5f);
    if (delay_end != d) delay_at.push_back(i);
    if (fired != f) fire_at.push_back(i);
  }
  EXPECT_EQ(delay_at, (std::vector<int>{4}));
  EXPECT_EQ(fire_at, (std::vector<int>{6, 8, 10}));
}

TEST_F(TimerManagerTest, TinyDelayRunsTheHandlerAtOnce) {
  auto t = tm_.Add();
  int delay_end = 0;
  t->eOnTimerDelayEnd.Add([&] { delay_end += 100; });  // replaced by the callback below
  t->SetDelay(0.005f, [&] { ++delay_end; });
  EXPECT_EQ(delay_end, 1);
  EXPECT_EQ(t->delay_, 0.0f);
}

TEST_F(TimerManagerTest, OvershootIsDroppedAndFiringIsAtMostOncePerUpdate) {
  auto t = tm_.Add();
  t->loop_forever_ = true;
  t->SetDuration(1.0f);
  int fired = 0;
  t->eOnTimer.Add([&] { ++fired; });
  tm_.Update(3.5f);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t->elapsed_, 0.0f);
  tm_.Update(0.9f);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerManagerTest, PausedTimerKeepsItsTimeAndResumes) {
  auto t = tm_.Add();
  t->loop_forever_ = true;
  t->SetDuration(1.0f);
  int fired = 0;
  t->eOnTimer.Add([&] { ++fired; });
  tm_.Update(0.75f);
  t->pause_ = true;
  for (int i = 0; i < 5; ++i) tm_.Update(1.0f);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(t->elapsed_, 0.75f);
  t->pause_ = false;
  tm_.Update(0.25f);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerManagerTest, RemovedTimerLeavesTheListAtTheNextUpdate) {
  auto a = tm_.Add();
  auto b = tm_.Add();
  tm_.Remove(a);
  tm_.Remove(nullptr);  // no timer: nothing
  EXPECT_FALSE(a->is_valid_);
  EXPECT_EQ(tm_.Timers().size(), 2u);
  tm_.Update(0.1f);
  ASSERT_EQ(tm_.Timers().size(), 1u);
  EXPECT_EQ(tm_.Timers()[0], b);
}

// The walk goes from the last timer to the first, so a handler of a later timer runs before
// an earlier one in the same frame.
TEST_F(TimerManagerTest, WalkRunsTimersFromLastToFirst) {
  std::vector<std::string> order;
  for (const char* name : {"first", "second", "third"}) {
    auto t = tm_.Add();
    t->loop_forever_ = true;
    t->eOnTimer.Add([&order, name] { order.push_back(name); });
  }
  tm_.Update(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
}

// Removal from a handler, in both directions of the walk: a timer not yet reached is skipped
// and dropped in this frame; one already passed is dropped at the next frame. Neither fires
// again.
TEST_F(TimerManagerTest, TimerRemovedByAnotherHandlerIsNotUpdatedAgain) {
  int early_fired = 0, late_fired = 0;
  auto early = tm_.Add();  // index 0: reached after `killer`
  auto killer = tm_.Add();
  auto late = tm_.Add();  // index 2: already updated when `killer` runs
  for (auto* t : {&early, &late}) {
    (*t)->loop_forever_ = true;
  }
  early->eOnTimer.Add([&] { ++early_fired; });
  late->eOnTimer.Add([&] { ++late_fired; });
  killer->loop_forever_ = true;
  killer->eOnTimer.Add([&] {
    tm_.Remove(early);
    tm_.Remove(late);
  });
  tm_.Update(0.1f);
  EXPECT_EQ(early_fired, 0);
  EXPECT_EQ(late_fired, 1);            // it ran before the removal
  EXPECT_EQ(tm_.Timers().size(), 2u);  // early dropped during the walk, late still marked
  tm_.Update(0.1f);
  EXPECT_EQ(late_fired, 1);
  ASSERT_EQ(tm_.Timers().size(), 1u);
  EXPECT_EQ(tm_.Timers()[0], killer);
}

TEST_F(TimerManagerTest, TimerAddedDuringTheWalkStartsNextFrame) {
  int child_fired = 0;
  TimerManager::TimerPtr child;
  auto parent = tm_.Add();
  parent->times_ = 1;
  parent->eOnTimer.Add([&] {
    for (int i = 0; i < 64; ++i) tm_.Add();  // enough to move the list's storage
    child = tm_.Add();
    child->loop_forever_ = true;
    child->eOnTimer.Add([&] { ++child_fired; });
  });
  tm_.Update(0.1f);
  ASSERT_TRUE(child);
  EXPECT_EQ(child_fired, 0);
  tm_.Update(0.1f);
  EXPECT_EQ(child_fired, 1);
  EXPECT_EQ(tm_.Timers().back(), child);  // creation order kept
}

TEST_F(TimerManagerTest, TimerRemovingItselfFromItsHandler) {
  int fired = 0;
  auto t = tm_.Add();
  t->loop_forever_ = true;
  t->eOnTimer.Add([&] {
    ++fired;
    tm_.Remove(t);
  });
  tm_.Update(0.1f);
  tm_.Update(0.1f);
  tm_.Update(0.1f);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(tm_.Timers().empty());
  t.reset();
}

TEST_F(TimerManagerTest, HandlersAddedOrRemovedDuringARaiseApplyNextTime) {
  auto t = tm_.Add();
  t->loop_forever_ = true;
  int a = 0, b = 0;
  int id_a = 0;
  id_a = t->eOnTimer.Add([&] {
    ++a;
    t->eOnTimer.Remove(id_a);
    t->eOnTimer.Add([&] { ++b; });
  });
  tm_.Update(0.1f);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  tm_.Update(0.1f);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  tm_.Remove(t);
  tm_.Update(0);
  t.reset();  // the handlers hold a reference to t; release it
}

TEST(TimerManagerSingleton, IsOneInstance) {
  EXPECT_EQ(&TimerManager::GetTimerManager(), &TimerManager::GetTimerManager());
}

}  // namespace
}  // namespace lt

namespace lt {
namespace {

// Many timers leaving in one frame (marked before the walk and by a handler during it): the
// survivors keep creation order in the list and fire from last to first, a timer marked after
// the walk passed it stays listed until the next frame, and nothing marked fires.
TEST(TimerManagerCompaction, ManyRemovalsInOneFrameKeepOrderAndFiring) {
  TimerManager tm;
  constexpr int kCount = 1000;
  std::vector<TimerManager::TimerPtr> all;
  std::vector<int> fired;
  for (int i = 0; i < kCount; ++i) {
    auto t = tm.Add(std::to_string(i));
    t->loop_forever_ = true;
    t->eOnTimer.Add([&fired, i] { fired.push_back(i); });
    all.push_back(t);
  }
  // Timer 500's handler marks 499 (not reached yet) and 501 (already passed).
  all[500]->eOnTimer.Add([&] {
    tm.Remove(all[499]);
    tm.Remove(all[501]);
  });
  auto removedBefore = [](int i) { return i % 10 == 3; };
  for (int i = 0; i < kCount; ++i)
    if (removedBefore(i)) tm.Remove(all[i]);

  tm.Update(0.1f);
  std::vector<int> expectFired, expectListed;
  for (int i = kCount - 1; i >= 0; --i)
    if (!removedBefore(i) && i != 499) expectFired.push_back(i);
  for (int i = 0; i < kCount; ++i)
    if (!removedBefore(i) && i != 499) expectListed.push_back(i);
  EXPECT_EQ(fired, expectFired);
  std::vector<int> listed;
  for (const auto& t : tm.Timers())
    listed.push_back(static_cast<int>(std::find(all.begin(), all.end(), t) - all.begin()));
  EXPECT_EQ(listed, expectListed) << "501 was marked after the walk passed it: listed until the next frame";

  fired.clear();
  tm.Update(0.1f);
  EXPECT_EQ(fired.size(), expectFired.size() - 1) << "501 no longer fires";
  EXPECT_EQ(tm.Timers().size(), expectListed.size() - 1);
  EXPECT_TRUE(std::find(fired.begin(), fired.end(), 501) == fired.end());
}

}  // namespace
}  // namespace lt

namespace lt {
namespace {

// A handler that clears the list (and adds a timer) while marked timers wait to leave: the
// walk stops visiting, nothing cleared comes back, and the new timer is the only one left.
TEST(TimerManagerCompaction, AHandlerClearingTheListDuringTheWalk) {
  TimerManager tm;
  std::vector<TimerManager::TimerPtr> all;
  int fired = 0;
  for (int i = 0; i < 20; ++i) {
    auto t = tm.Add(std::string("t"));
    t->loop_forever_ = true;
    t->eOnTimer.Add([&fired] { ++fired; });
    all.push_back(t);
  }
  TimerManager::TimerPtr added;
  all[10]->eOnTimer.Add([&] {
    tm.Clear();
    added = tm.Add(std::string("after clear"));
  });
  tm.Remove(all[15]);
  tm.Remove(all[3]);
  tm.Update(0.1f);
  EXPECT_EQ(fired, 9) << "19 down to 10 fire (15 is marked); the clear ends the walk";
  ASSERT_EQ(tm.Timers().size(), 1u);
  EXPECT_EQ(tm.Timers()[0], added);
}

}  // namespace
}  // namespace lt

namespace lt {
namespace {

// A timer kept by its owner stays a working timer after its manager is gone, and timers made
// after many were dropped start fresh.
TEST(TimerManagerLifetime, TimersOutliveTheirManagerAndNewOnesStartFresh) {
  TimerManager::TimerPtr kept;
  {
    TimerManager tm;
    std::vector<TimerManager::TimerPtr> churn;
    for (int round = 0; round < 5; ++round) {
      for (int i = 0; i < 700; ++i) {
        auto t = tm.Add(std::string("churn"));
        t->loop_forever_ = true;
        t->SetDuration(5);
        churn.push_back(t);
      }
      tm.Update(1);
      for (auto& t : churn) tm.Remove(t);
      tm.Update(1);
      churn.clear();
      auto fresh = tm.Add(std::string("fresh"));
      EXPECT_EQ(fresh->elapsed_, 0.0f);
      EXPECT_FALSE(fresh->loop_forever_);
      EXPECT_EQ(fresh->times_, 0);
      EXPECT_FALSE(fresh->eOnTimer.HasHandlers());
      tm.Remove(fresh);
    }
    tm.Update(1);
    kept = tm.Add(std::string("kept"));
    EXPECT_EQ(tm.Timers().size(), 1u);
  }
  int fired = 0;
  kept->times_ = 1;
  kept->SetDuration(0.5f);
  kept->eOnTimer.Add([&fired] { ++fired; });
  kept->Update(0.6f);
  EXPECT_EQ(fired, 1);
  kept.reset();
}

}  // namespace
}  // namespace lt
