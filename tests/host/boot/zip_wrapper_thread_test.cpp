// The decoder thread against real archives and files in a fresh temporary directory, driven
// from frame tasks in a World stepped with a fixed delta while the decoder runs: many jobs
// with damaged archives among good ones, the once-per-name rule, collection without a task,
// the blocking wait, Close with jobs queued and in hand, Close twice and the restart after it.
// Waits on the decoder step frames until a condition holds (bounded by a generous real-time
// guard); nothing asserts how long anything took.
#include "host/boot/zip_wrapper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "host/boot/pack_archive.h"
#include "host/resources/hot_res_manager.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"

namespace lt {
namespace {

namespace fs = std::filesystem;

class TaskHost : public Behaviour {};

using test::ReadAll;
using test::SampleData;

void SetLengthField(std::string& archive, uint64_t v) {
  for (int i = 0; i < 8; ++i) archive[5 + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

class ZipWrapperThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZIPWrapper::Reset();
    ZIPWrapper::SetSleepInterval(1);
    dir_ = lt::test::MakeTempDir("lanthorn-zip");
    fs::create_directories(dir_);
    // The decoder writes its lines to the console from its own thread.
    previous_sink_ = Debug::SetConsoleSink([this](LogType t, std::string_view m) {
      std::lock_guard<std::mutex> lock(console_mu_);
      console_.push_back({t, std::string(m)});
    });
    RegisterComponentTypes();
    world_ = std::make_unique<World>();
    Debug::SetFrameThread();
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
      frame_lines_.push_back({t, m});
    });
    host_ = GameObject::Create("zip")->AddComponent<TaskHost>();
    HotResManager::items.clear();
  }
  void TearDown() override {
    ZIPWrapper::Reset();  // joins the decoder before the sink it writes to goes
    Debug::RemoveListener(listener_);
    world_.reset();
    Debug::SetConsoleSink(previous_sink_);
    HotResManager::items.clear();
    fs::remove_all(dir_);
  }

  std::string Out(const std::string& name) const { return (dir_ / name).string(); }

  // Steps frames of 0.05 s until `done` holds; false when the guard runs out first.
  bool StepUntil(const std::function<bool()>& done) {
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > guard) return false;
      world_->Step(0.05f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool WaitUntil(const std::function<bool()>& done) {
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > guard) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  size_t ConsoleErrorsNaming(const std::string& text) {
    std::lock_guard<std::mutex> lock(console_mu_);
    size_t n = 0;
    for (auto& [t, m] : console_)
      if (t == LogType::Error && m.find(text) != std::string::npos) ++n;
    return n;
  }
  size_t FrameLines(LogType type, const std::string& text) const {
    size_t n = 0;
    for (auto& [t, m] : frame_lines_)
      if (t == type && m.find(text) != std::string::npos) ++n;
    return n;
  }

  fs::path dir_;
  std::unique_ptr<World> world_;
  TaskHost* host_ = nullptr;
  ConsoleSink previous_sink_;
  int listener_ = 0;
  std::mutex console_mu_;
  std::vector<std::pair<LogType, std::string>> console_;
  std::vector<std::pair<LogType, std::string>> frame_lines_;
};

// What the late unpacking does with one archive: mark the item, await the decode, and mark it
// finished only when its job decoded.
Task UnpackItem(std::string name, std::string bytes, std::string outFile) {
  HotResManager::Item& item = HotResManager::items[name];
  item.zipStatus = eZipStatus_Zipping;
  bool ok = false;
  co_await ZIPWrapper::AsyncDecode(name, std::move(bytes), outFile, &ok);
  if (ok) item.zipStatus = eZipStatus_Finish;
}

TEST_F(ZipWrapperThreadTest, FrameTasksAwaitManyJobsWithDamagedArchivesAmongGoodOnes) {
  struct Case {
    const char* label;
    size_t size;                               // of the original
    std::function<void(std::string&)> damage;  // none: a good archive
  };
  const std::vector<Case> kinds = {
      {"good", 300000, nullptr},
      {"empty", 0, nullptr},
      {"damaged-properties", 4000, [](std::string& a) { a[0] = char(0xFF); }},
      {"absurd-length", 4000, [](std::string& a) { SetLengthField(a, uint64_t(1) << 40); }},
      {"truncated-body", 300000, [](std::string& a) { a.resize(a.size() / 2); }},
      {"bad-first-byte", 4000, [](std::string& a) { a[13] = char(0xFF); }},
      {"short-header", 4000, [](std::string& a) { a.resize(7); }},
      {"good-small", 17, nullptr},
  };
  struct Job {
    std::string name, out, original;
    bool good;
  };
  std::vector<Job> jobs;
  for (int round = 0; round < 4; ++round) {
    for (size_t k = 0; k < kinds.size(); ++k) {
      const Case& c = kinds[k];
      Job j;
      j.name = std::string(c.label) + "_" + std::to_string(round);
      j.out = Out(j.name);
      j.original = SampleData(c.size, unsigned(round * 100 + k));
      j.good = !c.damage;
      std::string archive = CompressLZMABytes(j.original);
      if (c.damage) c.damage(archive);
      {
        // An earlier output: a good decode replaces it, a failed one leaves it as it was.
        std::ofstream stale(j.out, std::ios::binary);
        stale << "stale";
      }
      host_->StartTask(UnpackItem(j.name, std::move(archive), j.out));
      jobs.push_back(std::move(j));
    }
  }
  ASSERT_TRUE(StepUntil([&] { return host_->tasks().count() == 0; }));

  for (const Job& j : jobs) {
    SCOPED_TRACE(j.name);
    const HotResManager::Item& item = HotResManager::items.at(j.name);
    if (j.good) {
      EXPECT_EQ(item.zipStatus, eZipStatus_Finish);
      ASSERT_TRUE(fs::exists(j.out));
      EXPECT_EQ(ReadAll(j.out), j.original);
    } else {
      EXPECT_EQ(item.zipStatus, eZipStatus_Zipping);
      EXPECT_EQ(ReadAll(j.out), "stale") << "the previous output is kept";
      EXPECT_EQ(ConsoleErrorsNaming(j.out), 1u);
    }
    // Every result was collected by its task.
    EXPECT_FALSE(ZIPWrapper::TestDecodeDone(j.out));
    EXPECT_FALSE(ZIPWrapper::TestDecodeFailed(j.out));
  }
  EXPECT_TRUE(ZIPWrapper::IsRunning());  // the bad archives did not stop the decoder
  // The decoder keeps the last job in hand for a short pause after it.
  EXPECT_TRUE(WaitUntil([] { return !ZIPWrapper::HasQueuedDecode(); }));
  // Nothing left behind beside the outputs (no files written aside).
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, jobs.size());
}

TEST_F(ZipWrapperThreadTest, NameIsDecodedAsynchronouslyOncePerProcess) {
  const std::string data = SampleData(5000, 1);
  const std::string archive = CompressLZMABytes(data);
  bool first = false, second = true;
  host_->StartTask(ZIPWrapper::AsyncDecode("a", archive, Out("a1"), &first));
  host_->StartTask(ZIPWrapper::AsyncDecode("a", archive, Out("a2"), &second));
  EXPECT_EQ(host_->tasks().count(), 1u);  // the second ended at once
  EXPECT_FALSE(second);
  ASSERT_TRUE(StepUntil([&] { return host_->tasks().count() == 0; }));
  EXPECT_TRUE(first);
  EXPECT_EQ(ReadAll(Out("a1")), data);
  EXPECT_FALSE(fs::exists(Out("a2")));

  EXPECT_FALSE(ZIPWrapper::AsyncDecodeNoCoroutine("a", archive, Out("a3")));
  EXPECT_EQ(FrameLines(LogType::Error, "AsyncDecodeNoCoroutine failed"), 1u);
  // A name first used without a task is taken for tasks too.
  EXPECT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("b", archive, Out("b1")));
  bool third = true;
  host_->StartTask(ZIPWrapper::AsyncDecode("b", archive, Out("b2"), &third));
  EXPECT_EQ(host_->tasks().count(), 0u);
  EXPECT_FALSE(third);
}

TEST_F(ZipWrapperThreadTest, NoneArgumentsAreRefusedWithTheirLines) {
  const std::string archive = CompressLZMABytes("x");
  struct Case {
    std::optional<std::string> name, bytes, out;
  };
  const std::vector<Case> cases = {
      {std::nullopt, archive, Out("n")}, {"n", std::nullopt, Out("n")}, {"n", archive, std::nullopt}};
  for (const Case& c : cases) {
    bool ok = true;
    host_->StartTask(ZIPWrapper::AsyncDecode(c.name, c.bytes, c.out, &ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ZIPWrapper::AsyncDecodeNoCoroutine(c.name, c.bytes, c.out));
  }
  EXPECT_EQ(host_->tasks().count(), 0u);
  EXPECT_EQ(FrameLines(LogType::Error, "AsyncDecode sth==null"), cases.size());
  EXPECT_EQ(FrameLines(LogType::Error, "AsyncDecodeNoCoroutine failed"), cases.size());
  // None of them took the name "n".
  EXPECT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("n", archive, Out("n")));
}

TEST_F(ZipWrapperThreadTest, JobsWithoutTaskAreCollectedFromTheDoneAndFailedSets) {
  const std::string data = SampleData(100000, 2);
  const std::string good = CompressLZMABytes(data);
  std::string bad = good;
  bad.resize(bad.size() / 3);
  const int n = 24;
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("j" + std::to_string(i), i % 4 == 3 ? bad : good,
                                                   Out("j" + std::to_string(i))));
  std::vector<int> state(n, 0);  // 1 done, 2 failed
  ASSERT_TRUE(StepUntil([&] {
    bool all = true;
    for (int i = 0; i < n; ++i) {
      std::string f = Out("j" + std::to_string(i));
      if (state[i] == 0 && ZIPWrapper::RemoveDecodeDone(f)) state[i] = 1;
      if (state[i] == 0 && ZIPWrapper::RemoveDecodeFailed(f)) state[i] = 2;
      all = all && state[i] != 0;
    }
    return all;
  }));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    std::string f = Out("j" + std::to_string(i));
    EXPECT_EQ(state[i], i % 4 == 3 ? 2 : 1);
    if (i % 4 == 3)
      EXPECT_FALSE(fs::exists(f));
    else
      EXPECT_EQ(ReadAll(f), data);
    EXPECT_FALSE(ZIPWrapper::RemoveDecodeDone(f));  // collected once
  }
  ASSERT_TRUE(WaitUntil([] { return !ZIPWrapper::HasQueuedDecode(); }));
}

TEST_F(ZipWrapperThreadTest, BlockingWaitEndsOnDoneFailedOrNothingPending) {
  const std::string data = SampleData(200000, 3);
  const std::string good = CompressLZMABytes(data);
  std::string bad = good;
  bad[0] = char(0xFF);
  // Nothing queued writes this file: no wait at all.
  EXPECT_FALSE(ZIPWrapper::WaitDecodeDone(Out("nobody")));

  ASSERT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("g", good, Out("g")));
  ASSERT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("b", bad, Out("b")));
  EXPECT_TRUE(ZIPWrapper::WaitDecodeDone(Out("g")));
  EXPECT_EQ(ReadAll(Out("g")), data);
  EXPECT_TRUE(ZIPWrapper::TestDecodeDone(Out("g")));  // left for its collector
  EXPECT_FALSE(ZIPWrapper::WaitDecodeDone(Out("b")));
  EXPECT_FALSE(fs::exists(Out("b")));

  // After Close a queued job still gets decoded when someone waits for it.
  ZIPWrapper::Close();
  {
    // A job queued by a task whose decoder is closed before it runs.
    bool ok = false;
    host_->StartTask(ZIPWrapper::AsyncDecode("late", good, Out("late"), &ok));
    ZIPWrapper::Close();
    EXPECT_FALSE(ZIPWrapper::IsRunning());
    EXPECT_TRUE(ZIPWrapper::WaitDecodeDone(Out("late")));
    ASSERT_TRUE(StepUntil([&] { return host_->tasks().count() == 0; }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadAll(Out("late")), data);
  }
}

TEST_F(ZipWrapperThreadTest, CloseWithJobsQueuedAndInHandLosesNoneAndTheDecoderRestarts) {
  const std::string data = SampleData(3 << 20, 4);
  const std::string archive = CompressLZMABytes(data);
  const int n = 12;
  std::unique_ptr<bool[]> ok(new bool[n]());
  for (int i = 0; i < n; ++i)
    host_->StartTask(ZIPWrapper::AsyncDecode("c" + std::to_string(i), archive, Out("c" + std::to_string(i)), &ok[i]));
  // Let the decoder take some work while frames go on.
  ASSERT_TRUE(StepUntil([&] { return ZIPWrapper::HasQueuedDecode(); }));
  world_->Step(0.05f);

  ZIPWrapper::Close();
  EXPECT_FALSE(ZIPWrapper::IsRunning());
  ZIPWrapper::Close();  // a second Close does nothing
  EXPECT_FALSE(ZIPWrapper::IsRunning());

  // Each output is either whole or absent; the job in hand was finished, not cut short.
  int finished = 0;
  for (int i = 0; i < n; ++i) {
    std::string f = Out("c" + std::to_string(i));
    EXPECT_FALSE(ZIPWrapper::TestDecodeFailed(f));
    if (fs::exists(f)) {
      EXPECT_EQ(ReadAll(f), data);
      ++finished;
    }
  }
  // The remaining jobs were kept, and said so.
  if (finished < n) {
    EXPECT_TRUE(ZIPWrapper::HasQueuedDecode());
    EXPECT_EQ(FrameLines(LogType::Warning, "queued decode job(s) kept"), 1u);
  }
  // Frames go on with no decoder: kept jobs stay kept.
  for (int i = 0; i < 5; ++i) world_->Step(0.05f);
  EXPECT_FALSE(ZIPWrapper::IsRunning());

  // The next asynchronous decode starts a decoder, which finishes the kept jobs too.
  bool last = false;
  host_->StartTask(ZIPWrapper::AsyncDecode("restart", CompressLZMABytes("again"), Out("restart"), &last));
  EXPECT_TRUE(ZIPWrapper::IsRunning());
  ASSERT_TRUE(StepUntil([&] { return host_->tasks().count() == 0; }));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ok[i]);
    EXPECT_EQ(ReadAll(Out("c" + std::to_string(i))), data);
  }
  EXPECT_TRUE(last);
  EXPECT_EQ(ReadAll(Out("restart")), "again");
}

TEST_F(ZipWrapperThreadTest, CloseWhileIdleAndWithoutDecoder) {
  ZIPWrapper::Close();  // never started
  EXPECT_FALSE(ZIPWrapper::IsRunning());
  ZIPWrapper::SetSleepInterval(500);  // an idle decoder in a long sleep still stops at once
  ASSERT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("i", CompressLZMABytes("idle"), Out("i")));
  ASSERT_TRUE(WaitUntil([&] { return ZIPWrapper::TestDecodeDone(Out("i")); }));
  ZIPWrapper::Close();
  ZIPWrapper::Close();
  EXPECT_FALSE(ZIPWrapper::IsRunning());
  EXPECT_EQ(FrameLines(LogType::Warning, "kept"), 0u);
  EXPECT_EQ(ReadAll(Out("i")), "idle");
}

TEST_F(ZipWrapperThreadTest, LateListOrderQueries) {
  auto item = [](int32_t zipType, int32_t size) {
    HotResManager::Item it;
    it.zipType = zipType;
    it.size = size;
    return it;
  };
  HotResManager::items["o5"] = item(5, 1000);
  HotResManager::items["o3"] = item(3, 100);
  HotResManager::items["o2b"] = item(2, 20);
  HotResManager::items["o2a"] = item(2, 3);
  // The next name is the last element: orders 2, 2, 3, 5 from the next on, plus a stray name.
  std::vector<std::string> late = {"o5", "o3", "gone", "o2b", "o2a"};
  struct Case {
    int32_t target;
    int64_t expected;
  };
  for (const Case& c : std::vector<Case>{{3, 123}, {2, 23}, {1, 0}, {5, 1123}, {9, 1123}}) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(GetUnZipFileOrderSize(late, c.target), c.expected);
  }
  EXPECT_EQ(GetUnZipFileOrderSize({}, 3), 0);

  std::vector<std::string> dup = {"x", "y", "x"};
  SkipLateUnzipFile(dup, "x");
  EXPECT_EQ(dup, (std::vector<std::string>{"y", "x"}));
  SkipLateUnzipFile(dup, "absent");
  EXPECT_EQ(dup, (std::vector<std::string>{"y", "x"}));
}

}  // namespace
}  // namespace lt
