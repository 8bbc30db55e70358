// The download queue and on-demand packs against a file server on loopback: sequential and
// parallel runs, MD5 mismatches and HTTP errors falling back to the next base address, every
// address failing, pack archives, progress texts, pack statuses and sizes, hostile file names,
// and the mobile-data and storage prompts. The World is stepped frame by frame.
#include "host/boot/download_queue.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/prefs.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/web/web_request.h"
#include "host/boot/download_packs.h"
#include "host/boot/pack_archive.h"
#include "host/boot/zip_wrapper.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace lt {
namespace {
namespace fs = std::filesystem;

// An empty behaviour that gives the queue's coroutines an owner in the World, so that stepping the
// World resumes them.
class DownloadTaskHost : public Behaviour {};

using test::ReadAll;

using Finish = std::tuple<int, std::string, int, std::string>;

// The status that makes the test server answer with an endless body.
constexpr int kEndless = -1;

// Runs the queue against a real HTTP server, with hooks standing in for the boot object. The hooks
// append what they are told to the vectors below and read the flags at call time, so a test can
// change a flag between frames. files_ and hits_ are shared with the server's threads and need
// mu_.
class DownloadQueueTest : public ::testing::Test {
 protected:
  // The order matters in places: the paths must be set before anything is stored, the World must
  // exist before host_ is created, and the server must be listening before the base addresses are
  // built from its port.
  void SetUp() override {
    ZIPWrapper::Reset();
    ZIPWrapper::SetSleepInterval(1);
    dir_ = lt::test::MakeTempDir("lt_download");
    fs::create_directories(dir_ / "packaged");
    Paths::Configure((dir_ / "packaged").string(), (dir_ / "persist").string(), "");
    // The console is silenced, but the listener below still receives the messages, so tests can
    // check errors and warnings.
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    RegisterComponentTypes();
    world_ = std::make_unique<World>();
    Debug::SetFrameThread();
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
      if (t == LogType::Error) errors_.push_back(m);
      if (t == LogType::Warning) warnings_.push_back(m);
    });
    PlayerPrefs::Open((dir_ / "prefs.db").string());
    HotResManager::Reset();
    // A rate of 1.0 makes the sizes shown equal to the real byte counts. Tests that set 2.0 expect
    // doubled figures.
    HotResManager::nDownloadShowRate = 1.0;
    host_ = GameObject::Create("boot")->AddComponent<DownloadTaskHost>();

    // The first path segment names the base address and the rest is the file, slashes included.
    // q.path leaves out the query, so the "?t=" part that downloads append does not affect the
    // lookup.
    server_.Get(R"(/(a|b|c)/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> lock(mu_);
      // Counted before the lookup, so requests answered with 404 are hits as well.
      ++hits_[q.path];
      auto found = files_.find(q.path);
      if (found == files_.end()) {
        r.status = 404;
        r.set_content("missing", "text/plain");
        return;
      }
      // Must come before the status is assigned, since kEndless is a marker and no HTTP status.
      if (found->second.first == kEndless) {
        // A body without a length that never ends (bounded only so that a failed test ends).
        r.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, 'E');
          // 512 MiB, or 8192 chunks of 64 KiB, after which the body ends after all.
          if (offset >= (size_t(512) << 20)) {
            sink.done();
            return true;
          }
          return sink.write(chunk.data(), chunk.size());
        });
        return;
      }
      r.status = found->second.first;
      r.set_content(found->second.second, "application/octet-stream");
    });
    server_.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    ASSERT_TRUE(http_.Start());
    port_ = http_.port();
    // The order is the order of fallback: a is tried first, then b, then c. Most tests rely on it
    // when they give each base a different reply.
    HotResManager::urls = {Base("a"), Base("b"), Base("c")};

    auto& h = st_.hooks;
    h.Tips = [this](const std::string& t) { tips_.push_back(t); };
    h.SetProgress = [this](float v) { progress_ = v; };
    h.IsLoadingShown = [this] { return loadingShown_; };
    h.HideDownloadTips = [this] { return hideTips_; };
    // Late unpacking is off by default, since the queue fetches nothing while this returns true.
    h.IsLateZipping = [] { return false; };
    h.OnDownloadFinish = [this](int r, const std::string& type, int pack, const std::string& name) {
      finishes_.emplace_back(r, type, pack, name);
    };
    h.CheckLoading = [this] { ++checkLoading_; };
    // Records the name without touching the item, so saved_ shows which files the queue considered
    // stored, and in which order.
    h.SaveVersion = [this](const std::string& name, HotResManager::Item&) { saved_.push_back(name); };
    h.SaveVersionFile = [this] { ++manifestWrites_; };
    h.ReportError = [this](const std::string& m) { reports_.push_back(m); };
    h.StartTask = [this](Task t) { host_->StartTask(std::move(t)); };
  }
  // The server stops first, so that no handler thread uses the maps while they are torn down. The
  // listener captures this fixture and has to go before it does. host_ belongs to the World and is
  // invalid after the reset.
  void TearDown() override {
    http_.Stop();
    ZIPWrapper::Reset();
    Debug::RemoveListener(listener_);
    world_.reset();
    Debug::SetConsoleSink(previous_sink_);
    HotResManager::Reset();
    HotResManager::urls.clear();
    PlayerPrefs::Close();
    fs::remove_all(dir_);
  }

  // Ends with a slash because file names are appended directly, as in Base("c") + "gone?t=".
  std::string Base(const std::string& b) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + b + "/"; }
  fs::path Persist(const std::string& name) const { return dir_ / "persist" / name; }
  // Serves `body` under every base address (or only `bases`).
  void Serve(const std::string& path, const std::string& body, const std::string& bases = "abc", int status = 200) {
    // A later call replaces the reply for the same base and path, so a test can serve one file as
    // 404 on a, as wrong bytes on b and correctly on c.
    std::lock_guard<std::mutex> lock(mu_);
    for (char b : bases) files_["/" + std::string(1, b) + "/" + path] = {status, body};
  }
  // Looking up a path that was never requested inserts a zero entry. Tests that check
  // hits_.empty() therefore read the map directly and do not call this first.
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    return hits_[path];
  }
  // Creates or updates a catalogue entry that matches the body. size and md5 describe the unpacked
  // content; for an archive the caller also sets zipType and md5zip through the returned
  // reference. Download states left from earlier use are not reset.
  HotResManager::Item& AddItem(const std::string& name, const std::string& body, int pack = 0) {
    HotResManager::Item& it = HotResManager::items[name];
    it.name = name;
    it.type = "ui";
    it.pack = pack;
    it.size = static_cast<int32_t>(body.size());
    it.md5 = GetStreamMd5(std::string_view(body));
    return it;
  }
  // Steps frames of 0.05 s until `done` holds (checked after each frame); `each` runs after
  // every frame. False when the guard runs out.
  bool StepUntil(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    // Frame time is simulated but the network is real, so the limit of 60 seconds is measured on
    // the wall clock.
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > guard) return false;
      world_->Step(0.05f);
      if (each) each();
      // Gives the network and decoder threads time to advance between frames. Without it, the
      // simulated clock would race far ahead of them.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Returns true without stepping when no run is in progress, so files have to be queued before
  // this is called.
  bool RunQueue(const std::function<void()>& each = {}) {
    return StepUntil([this] { return !st_.downloadFileQueueBegin; }, each);
  }
  // Compares whole lines. Texts with a variable tail, such as a request address, are searched by
  // prefix in the tests instead.
  bool Logged(const std::vector<std::string>& lines, const std::string& text) const {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  fs::path dir_;
  std::unique_ptr<World> world_;
  DownloadTaskHost* host_ = nullptr;
  DownloadState st_;
  lt::test::LoopbackHttpServer http_;
  // Refers into http_, which therefore has to be declared, and so constructed, before it.
  httplib::Server& server_ = http_.server();
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> files_;
  std::map<std::string, int> hits_;

  std::vector<std::string> tips_, errors_, warnings_, saved_, reports_;
  std::vector<Finish> finishes_;
  // Starts at -1, outside the 0 to 1 range of the bar, so that a value never set stands out.
  float progress_ = -1;
  bool loadingShown_ = false, hideTips_ = false;
  int checkLoading_ = 0, manifestWrites_ = 0;

 private:
  int listener_ = 0;
  ConsoleSink previous_sink_;
};

TEST(DownloadFormat, FileSizeFormat) {
  // K is used up to and including 1048576 bytes, and M from one byte more; there is no larger
  // unit, so 1.5 GiB shows as 1536.00M. 128 bytes are 0.125K and become 0.13K, while 10245 bytes
  // are about 10.005K and become 10.00K.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0.00K"},
      {512, "0.50K"},
      {128, "0.13K"},  // half rounds away from zero
      {1048576, "1024.00K"},
      {1048577, "1.00M"},
      {1024 * 1024 * 1536LL, "1536.00M"},
      {10 * 1024 + 5, "10.00K"},
      {5 * 1048576 + 524288, "5.50M"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(GetFileSizeFormat(size), text) << size;
}

TEST(DownloadFormat, SafeNames) {
  // Names are judged by whole segments: an empty one, "." or ".." is refused, but "..x" is an
  // ordinary name. The explicit length of 3 keeps the zero byte inside the string; without it the
  // literal would end early and become the acceptable name "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ui_main", true},
      {"sub/dir/file.ab", true},
      {"", false},
      {"..", false},
      {"../evil", false},
      {"sub/../../x", false},
      {"/etc/passwd", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {"a//b", false},
      {"./x", false},
      {"x/", false},
      {"..x", true},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(IsSafeDownloadName(name), ok) << name;
}

TEST_F(DownloadQueueTest, ProgressTextsAndMd5) {
  // A total of 0 counts as complete, whatever the first number is, so 5 of 0 gives a full bar and
  // no division by zero.
  st_.TipsRatio(ZipFile, 5, 0);
  EXPECT_FLOAT_EQ(progress_, 1.0f);
  EXPECT_EQ(tips_.back(), "正在解压资源，不消耗流量[00FF00](100.00%)");
  st_.TipsRatio(ZipFile, 1, 3);
  EXPECT_EQ(tips_.back(), "正在解压资源，不消耗流量[00FF00](33.33%)");
  // The rate scales the sizes in the text and not the ratio: 512 of 1024 bytes read as
  // 1.00K/2.00K, while the bar stays at 0.5.
  HotResManager::nDownloadShowRate = 2.0;
  st_.TipsRatio(DownloadFile, 512, 1024);
  EXPECT_FLOAT_EQ(progress_, 0.5f);
  EXPECT_EQ(tips_.back(), "正在更新资源：50.0%  (1.00K/2.00K)");
  hideTips_ = true;
  const size_t shown = tips_.size();
  st_.TipsRatio(DownloadFile, 256, 1024);
  EXPECT_EQ(tips_.size(), shown);  // hidden texts, but the bar still moves
  EXPECT_FLOAT_EQ(progress_, 0.25f);
  hideTips_ = false;
  // Back to 1.0, or the total of 2048 set below would be shown as 4.00K.
  HotResManager::nDownloadShowRate = 1.0;

  st_.files_updated = 4;
  st_.files_updatedSize = 99;
  // Starts a new byte count with the given total and shows it at once. The number of finished
  // files is kept, which is why it is still 4 afterwards.
  st_.ResetTipDownload(2048);
  EXPECT_EQ(st_.files_updatedSize, 0);
  EXPECT_EQ(st_.files_totalSize, 2048);
  EXPECT_EQ(st_.files_updated, 4);
  EXPECT_EQ(tips_.back(), "正在更新资源：0.0%  (0.00K/2.00K)");

  // The published MD5 test values for the empty message and for "abc".
  EXPECT_EQ(GetStreamMd5(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetStreamMd5(std::string_view("abc")), "900150983cd24fb0d6963f7d28e17f72");
  // A missing stream differs from an empty one: it gives an empty string and logs an error, where
  // empty content has a proper digest.
  EXPECT_EQ(GetStreamMd5(std::nullopt), "");
  EXPECT_TRUE(Logged(errors_, "GetStreamMd5 stream == null"));
}

TEST_F(DownloadQueueTest, SequentialAfterHandOverOneAtATime) {
  // With the hand-over done, the loading screen hidden and fast download off, files are fetched
  // one after another.
  st_.loading_over = true;
  const std::vector<std::string> names = {"ui_a", "sub/model_b", "res_c"};
  for (const auto& n : names) {
    const std::string body = "content of " + n + std::string(1000, 'x');
    Serve(n, body);
    AddItem(n, body);
    st_.files_totalSize += static_cast<int64_t>(body.size());
  }
  for (const auto& n : names) EXPECT_TRUE(st_.AddDownloadQueue(n));
  EXPECT_FALSE(st_.AddDownloadQueue("ui_a"));  // already queued
  EXPECT_FALSE(st_.AddDownloadQueue("not_in_catalogue"));
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 1);

  // The number of running requests is sampled after every frame, and its maximum shows whether two
  // ever overlapped.
  size_t peak = 0;
  ASSERT_TRUE(RunQueue([&] { peak = std::max(peak, WebSystem::Get().running()); }));
  EXPECT_EQ(peak, 1u);
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 0);
  for (const auto& n : names) {
    const auto& it = HotResManager::items[n];
    EXPECT_EQ(it.downStatus, eDownStatus_Finish) << n;
    EXPECT_EQ(it.path, ePath_PersistantDataPath) << n;
    // urlIndex is the position after the base last tried, so success at the first address leaves
    // 1.
    EXPECT_EQ(it.urlIndex, 1) << n;
    EXPECT_EQ(ReadAll(Persist(n)), "content of " + n + std::string(1000, 'x'));
    // Content goes to a temporary path first, and nothing may be left there once the file is in
    // place.
    EXPECT_FALSE(fs::exists(DownloadTempPath(Persist(n).string())));
    EXPECT_EQ(Hits("/a/" + n), 1);
  }
  EXPECT_EQ(saved_, names);
  EXPECT_EQ(st_.files_updated, 3);
  // Each body was added to the total by hand above, so the bytes counted as updated must add up to
  // the same figure.
  EXPECT_EQ(st_.files_updatedSize, st_.files_totalSize);
  // Each stored file while the loading screen is hidden, then the end of the run.
  const std::vector<Finish> expected = {
      {1, "ui", 0, "ui_a"}, {1, "ui", 0, "sub/model_b"}, {1, "ui", 0, "res_c"}, {1, "", 0, ""}};
  EXPECT_EQ(finishes_, expected);
  // Pack 0 was never started: each finished file says so.
  EXPECT_EQ(std::count(errors_.begin(), errors_.end(), "CheckDownload m_downloadPackInfo not contain 0"), 3);
  // The gate belongs to the loading phase and is not consulted once the hand-over is done.
  EXPECT_EQ(checkLoading_, 0);
  // A finished item is never queued again.
  EXPECT_FALSE(st_.AddDownloadQueue("ui_a"));
}

TEST_F(DownloadQueueTest, ParallelWhileLoadingRunsTwentyAtOnce) {
  loadingShown_ = true;
  const int n = 25;
  for (int i = 0; i < n; ++i) {
    const std::string name = "f" + std::to_string(i);
    Serve(name, name + "-body");
    AddItem(name, name + "-body");
    // The 5 is the length of "-body", so the total matches the bytes served.
    st_.files_totalSize += static_cast<int64_t>(name.size() + 5);
  }
  for (int i = 0; i < n; ++i) ASSERT_TRUE(st_.AddDownloadQueue("f" + std::to_string(i)));
  // With -1 the call sums the files waiting in the queue, here all 25, since no frame has run yet.
  EXPECT_EQ(st_.GetDownloadingPackSize(-1), st_.files_totalSize);

  // The first pass fills 20 tasks, each sending its request at once.
  ASSERT_TRUE(StepUntil([&] { return st_.downloadQueue.size() < static_cast<size_t>(n); }));
  // 25 files less the 20 just started leave 5 waiting, and the requests are already running in
  // that same frame.
  EXPECT_EQ(st_.downloadQueue.size(), 5u);
  EXPECT_EQ(WebSystem::Get().running(), 20u);
  size_t peak = 0;
  ASSERT_TRUE(RunQueue([&] { peak = std::max(peak, WebSystem::Get().running()); }));
  // As requests end, the waiting five move up, but the limit of 20 must hold in every frame.
  EXPECT_LE(peak, 20u);
  for (int i = 0; i < n; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(ReadAll(Persist(name)), name + "-body");
    EXPECT_EQ(HotResManager::items[name].path, ePath_PersistantDataPath);
  }
  EXPECT_EQ(st_.files_updated, n);
  // Before hand-over every finished file asks CheckLoading; the run's end asks twice more
  // (after the downloads and after collecting archives); scripts hear only the run's end.
  EXPECT_EQ(checkLoading_, n + 2);
  EXPECT_EQ(finishes_, (std::vector<Finish>{{1, "", 0, ""}}));
  EXPECT_EQ(tips_.back(), "正在加载场景");
  EXPECT_TRUE(Logged(tips_, "正在更新资源：100.0%  (" + GetFileSizeFormat(st_.files_totalSize) + "/" +
                                GetFileSizeFormat(st_.files_totalSize) + ")"));
}

TEST_F(DownloadQueueTest, FastDownloadAfterHandOverIsParallel) {
  st_.loading_over = true;
  // This setting alone turns the sequential mode of play into the parallel one. Four files are
  // below the limit of 20, so all four are expected to overlap.
  st_.SetFastDownloadStatus(1);
  EXPECT_EQ(st_.GetFastDownloadStatus(), 1);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i);
    Serve(name, name);
    AddItem(name, name);
    ASSERT_TRUE(st_.AddDownloadQueue(name));
  }
  size_t peak = 0;
  ASSERT_TRUE(RunQueue([&] { peak = std::max(peak, WebSystem::Get().running()); }));
  EXPECT_EQ(peak, 4u);
  EXPECT_EQ(st_.files_updated, 4);
}

TEST_F(DownloadQueueTest, ErrorsAndMismatchesFallBackToTheNextBase) {
  st_.loading_over = true;
  const std::string good = "the right bytes";
  AddItem("x", good);
  // The three bases give three outcomes for one file: an HTTP error, a good status with bytes that
  // fail the checksum, and the right content.
  Serve("x", "missing", "a", 404);
  Serve("x", "wrong bytes", "b");
  Serve("x", good, "c");
  ASSERT_TRUE(st_.AddDownloadQueue("x"));
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(Hits("/a/x"), 1);
  EXPECT_EQ(Hits("/b/x"), 1);
  EXPECT_EQ(Hits("/c/x"), 1);
  const auto& it = HotResManager::items["x"];
  // The third base was the one that worked, so the index has moved past it to 3.
  EXPECT_EQ(it.urlIndex, 3);
  EXPECT_EQ(it.path, ePath_PersistantDataPath);
  EXPECT_EQ(ReadAll(Persist("x")), good);
  // A failure at one base is not reported. A report is made once every address has failed.
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(st_.files_updated, 1);
  EXPECT_EQ(saved_, std::vector<std::string>{"x"});
}

TEST_F(DownloadQueueTest, EveryBaseFailingFallsBackToTheOldOrPackagedCopy) {
  st_.loading_over = true;
  // Wrong bytes everywhere, with an old copy on disk.
  const std::string expectedBody = "expected";
  AddItem("old", expectedBody);
  // The server answers 200 at every base, so the checksum is the sole reason for this failure,
  // while "gone" fails by status.
  Serve("old", "tampered");
  fs::create_directories(dir_ / "persist");
  { std::ofstream(Persist("old"), std::ios::binary) << "previous"; }
  // HTTP errors everywhere, no copy at all.
  AddItem("gone", "whatever", 0);
  ASSERT_TRUE(st_.AddDownloadQueue("old"));
  ASSERT_TRUE(st_.AddDownloadQueue("gone"));
  ASSERT_TRUE(RunQueue());

  const std::string badMd5 = GetStreamMd5(std::string_view("tampered"));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0],
            "获取 old 失败 md5 = " + badMd5 + " oldmd5 = " + GetStreamMd5(std::string_view(expectedBody)) + " ");
  EXPECT_EQ(reports_[1], "获取 gone 失败 request.Response = null 404");
  auto& old = HotResManager::items["old"];
  // The item settles on the copy that exists: the persistent path for "old", whose previous file
  // is on disk, and the packaged path for "gone", which has none.
  EXPECT_EQ(old.path, ePath_PersistantDataPath);
  EXPECT_EQ(old.downStatus, eDownStatus_Finish);
  EXPECT_EQ(ReadAll(Persist("old")), "previous");  // the old copy is untouched
  auto& gone = HotResManager::items["gone"];
  EXPECT_EQ(gone.path, ePath_Packaged);
  EXPECT_FALSE(fs::exists(Persist("gone")));
  EXPECT_FALSE(fs::exists(DownloadTempPath(Persist("gone").string())));
  EXPECT_FALSE(fs::exists(DownloadTempPath(Persist("old").string())));
  // One request per base adds up to 3, so no address is tried twice.
  EXPECT_EQ(Hits("/a/old") + Hits("/b/old") + Hits("/c/old"), 3);
  // Neither file counts as updated or is recorded, because recording would mark the old copy as
  // the new version.
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(st_.files_updated, 0);
  // The failure is shown with the address tried last, and scripts hear result 0.
  EXPECT_TRUE(std::any_of(tips_.begin(), tips_.end(), [&](const std::string& t) {
    return t.rfind("加载文件失败：" + Base("c") + "gone?t=", 0) == 0;
  }));
  EXPECT_EQ(std::count(finishes_.begin(), finishes_.end(), Finish{0, "ui", 0, "old"}), 1);
  EXPECT_EQ(std::count(finishes_.begin(), finishes_.end(), Finish{0, "ui", 0, "gone"}), 1);
  // Never queued again in this process.
  EXPECT_FALSE(st_.AddDownloadQueue("gone"));
}

TEST_F(DownloadQueueTest, NoBaseAddressLeavesTheItemUnfetched) {
  HotResManager::urls.clear();
  AddItem("x", "x");
  // The call reports that nothing was queued and no run begins. The item nevertheless keeps the
  // downloading status and has no path.
  EXPECT_FALSE(st_.AddDownloadQueue("x"));
  EXPECT_EQ(HotResManager::items["x"].downStatus, eDownStatus_Downloading);
  EXPECT_EQ(HotResManager::items["x"].path, ePath_None);
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 0);
}

TEST_F(DownloadQueueTest, HostileNamesAreRefused) {
  st_.loading_over = true;
  const std::vector<std::string> names = {"../evil", "/tmp/abs", "a\\b", std::string("a\0b", 3), "sub/../../x"};
  for (const auto& n : names) {
    AddItem(n, "payload");
    Serve(n, "payload");
    errors_.clear();
    EXPECT_FALSE(st_.AddDownloadQueue(n)) << n;
    EXPECT_EQ(errors_.size(), 1u) << n;
    // A refused name leaves the item untouched, unlike a refused checksum, which settles it as
    // finished.
    EXPECT_EQ(HotResManager::items[n].downStatus, eDownStatus_None);
  }
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 0);
  // One frame gives a wrongly started request the chance to show up in the checks below.
  world_->Step(0.05f);
  // Seen from the persist directory, "../evil" and "sub/../../x" would land here, one level above
  // it.
  EXPECT_FALSE(fs::exists(dir_ / "evil"));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_TRUE(hits_.empty());
}

TEST_F(DownloadQueueTest, PackArchivesDecodeInBothModes) {
  const std::string plain = std::string(5000, 'z') + "archive body";
  const std::string archive = CompressLZMABytes(plain);
  // Two checksums are involved: AddItem stores the one for the unpacked content, and md5zip covers
  // the archive as it is transferred. The request carries the ".zip" suffix, while the stored file
  // does not.
  auto add = [&](const std::string& name) {
    HotResManager::Item& it = AddItem(name, plain);
    it.zipType = 1;
    it.md5zip = GetStreamMd5(std::string_view(archive));
    Serve(name + ".zip", archive);
  };
  // While loading: the decoder works in the background and the run collects the output.
  loadingShown_ = true;
  add("zip_loading");
  ASSERT_TRUE(st_.AddDownloadQueue("zip_loading"));
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(Hits("/a/zip_loading.zip"), 1);
  EXPECT_EQ(ReadAll(Persist("zip_loading")), plain);
  EXPECT_EQ(HotResManager::items["zip_loading"].zipStatus, eZipStatus_Finish);
  EXPECT_EQ(saved_, std::vector<std::string>{"zip_loading"});
  // The manifest is written once when the finished archives are collected at the end of the run.
  EXPECT_EQ(manifestWrites_, 1);
  EXPECT_TRUE(st_.downloadZipQueuePath.empty());
  EXPECT_TRUE(Logged(tips_, "正在解压资源，不消耗流量"));

  // After hand-over with the screen hidden: the download task awaits the decode.
  loadingShown_ = false;
  // The other mode: the result for the file is known before the run ends, so it is the first entry
  // in finishes_.
  st_.loading_over = true;
  saved_.clear();
  finishes_.clear();
  add("zip_play");
  ASSERT_TRUE(st_.AddDownloadQueue("zip_play"));
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(ReadAll(Persist("zip_play")), plain);
  EXPECT_EQ(HotResManager::items["zip_play"].zipStatus, eZipStatus_Finish);
  EXPECT_EQ(saved_, std::vector<std::string>{"zip_play"});
  EXPECT_EQ(finishes_.front(), (Finish{1, "ui", 0, "zip_play"}));

  // A damaged archive with a matching checksum: nothing written, not recorded, result 0.
  std::string damaged = archive;
  // The checksum below is taken after this change, so the transfer passes its check and the
  // failure comes from the decoder.
  damaged[0] = char(0xFF);
  HotResManager::Item& bad = AddItem("zip_bad", plain);
  bad.zipType = 1;
  bad.md5zip = GetStreamMd5(std::string_view(damaged));
  Serve("zip_bad.zip", damaged);
  saved_.clear();
  finishes_.clear();
  ASSERT_TRUE(st_.AddDownloadQueue("zip_bad"));
  ASSERT_TRUE(RunQueue());
  EXPECT_FALSE(fs::exists(Persist("zip_bad")));
  EXPECT_TRUE(saved_.empty());
  EXPECT_NE(HotResManager::items["zip_bad"].zipStatus, eZipStatus_Finish);
  EXPECT_EQ(HotResManager::items["zip_bad"].path, ePath_Packaged);
  EXPECT_EQ(finishes_.front(), (Finish{0, "ui", 0, "zip_bad"}));
}

TEST_F(DownloadQueueTest, PacksStartInOrderAndReportStatusAndSizes) {
  // Placed on disk from the start, so pack 1 has nothing left to fetch and reports status 0.
  AddItem("one", "1111", 1).path = ePath_PersistantDataPath;
  for (const auto& [name, pack] :
       std::vector<std::pair<std::string, int>>{{"two_a", 2}, {"two_b", 2}, {"three", 3}, {"four", 4}}) {
    // The sizes follow from the names: "two_a" and "two_b" have 5 + 200 = 205 bytes each, "three"
    // has 5 + 300 = 305 and "four" has 4 + 400 = 404.
    const std::string body = name + std::string(static_cast<size_t>(pack) * 100, '.');
    AddItem(name, body, pack);
    Serve(name, body);
  }
  // Packs cannot be started before the hand-over; the call warns and queues nothing, so pack 2
  // stays at status 1.
  st_.StartDownloadPack(2, 0);
  EXPECT_TRUE(Logged(warnings_, "StartDownloadPack !loading_over 2"));
  EXPECT_EQ(st_.GetDownloadPackStatus(0), 0);
  EXPECT_EQ(st_.GetDownloadPackStatus(1), 0);  // always active, all present
  EXPECT_EQ(st_.GetDownloadPackStatus(2), 1);
  EXPECT_EQ(st_.GetDownloadingPackSize(2), 2 * (5 + 200));
  EXPECT_EQ(st_.GetDownloadingPackTotal(2), 2);
  EXPECT_EQ(st_.GetDownloadingPackLeft(2), 2);
  EXPECT_EQ(st_.GetDownloadingPackLeftSize(1), 0);
  EXPECT_EQ(st_.GetDownloadingPackSize(-1), 0);
  // The catalogue's pack sums by location: packs 1..3 all, placed only, missing only.
  EXPECT_EQ(GetAllPackSize(3, 0), 4 + 2 * 205 + 305);
  EXPECT_EQ(GetAllPackSize(3, 1), 4);
  EXPECT_EQ(GetAllPackSize(3, 2), 2 * 205 + 305);
  EXPECT_EQ(GetAllPackSize(0, 0), 0) << "pack 0 never counts";

  st_.loading_over = true;
  st_.StartDownloadPack(0, 0);
  // Pack 0 is refused with the same warning although the hand-over is done by now.
  EXPECT_TRUE(Logged(warnings_, "StartDownloadPack !loading_over 0"));
  // A second argument of 0 brings in the missing files of lower packs too. They are queued ahead
  // of the requested pack, and in name order: "three" comes before "two_a" although its pack
  // number is higher.
  st_.StartDownloadPack(4, 0);
  std::vector<std::string> order;
  for (const auto& f : st_.downloadQueue) order.push_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{"three", "two_a", "two_b", "four"}));
  // 305 + 410 + 404 = 1119 bytes are waiting.
  EXPECT_EQ(st_.GetDownloadingPackSize(-1), 305 + 2 * 205 + 404);
  for (int p : {2, 3, 4}) EXPECT_EQ(st_.GetDownloadPackStatus(p), 2) << p;
  EXPECT_EQ(st_.m_downloadPackInfo[2].nTotalFile, 2);
  ASSERT_TRUE(RunQueue());
  for (int p : {2, 3, 4}) {
    EXPECT_EQ(st_.GetDownloadPackStatus(p), 0) << p;
    EXPECT_EQ(st_.GetDownloadingPackLeft(p), 0) << p;
    EXPECT_EQ(st_.m_downloadPackInfo[p].nUpdateFile, st_.m_downloadPackInfo[p].nTotalFile) << p;
  }
  EXPECT_EQ(manifestWrites_, 3);  // once per finished pack
  EXPECT_EQ(GetAllPackSize(4, 2), 0);
  EXPECT_EQ(GetAllPackSize(4, 1), 4 + 2 * 205 + 305 + 404);
  EXPECT_FALSE(Logged(errors_, "CheckDownload m_downloadPackInfo not contain 2"));

  // A pack can be started once. A second call warns, even though the argument now asks for this
  // pack alone.
  st_.StartDownloadPack(4, 1);
  EXPECT_TRUE(Logged(warnings_, "StartDownloadPack already used 4"));

  // A pack nothing carries: scripts hear of it on the next frame, and no run starts.
  finishes_.clear();
  st_.StartDownloadPack(7, 1);
  // The result must not arrive inside the call itself, so that a script has returned from starting
  // the pack before it hears of the end.
  EXPECT_TRUE(finishes_.empty());
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 0);
  world_->Step(0.05f);
  world_->Step(0.05f);
  EXPECT_EQ(finishes_, (std::vector<Finish>{{1, "", 7, ""}}));
  EXPECT_EQ(st_.GetDownloadPackStatus(7), 0);
}

TEST_F(DownloadQueueTest, StandAlonePackStartsOnlyItself) {
  st_.loading_over = true;
  // Not served on purpose: starting pack 3 alone must leave pack 2 waiting at status 1.
  AddItem("two", "2", 2);
  AddItem("three", "3", 3);
  Serve("three", "3");
  st_.StartDownloadPack(3, 1);
  EXPECT_EQ(st_.GetDownloadPackStatus(2), 1);
  EXPECT_EQ(st_.downloadQueue.size(), 1u);
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(st_.GetDownloadPackStatus(3), 0);
}

TEST_F(DownloadQueueTest, MobileDataPromptAndStorageCheck) {
  // The hooks below capture these locals by reference, so changing one between frames acts like a
  // change on the device while the prompt is up.
  std::optional<std::string> net = "WIFI";
  int64_t freeBytes = 100;
  bool pressed = false;
  std::vector<std::pair<std::string, int>> shown;
  int hidden = 0;
  auto& h = st_.hooks;
  h.GetNetWorkType = [&] { return net; };
  h.GetAvailableInternalMemorySize = [&] { return freeBytes; };
  h.ShowMessageBox = [&](const std::string& t, int buttons) { shown.emplace_back(t, buttons); };
  h.HideMessageBox = [&] { ++hidden; };
  h.FirstButtonPressed = [&] { return pressed; };

  bool done = false;
  // Starts a check on the host and records when it ends. done is cleared first, so each call
  // measures its own check.
  auto run = [&](Task t) {
    done = false;
    // The lambda captures nothing and gets the task and the flag as parameters, because those are
    // stored in the coroutine frame. Captures would live in the temporary lambda, which is gone
    // before the coroutine resumes.
    host_->StartTask([](Task inner, bool* flag) -> Task {
      co_await std::move(inner);
      *flag = true;
    }(std::move(t), &done));
  };
  run(st_.CheckNetStatus(1 << 20));
  EXPECT_TRUE(done);  // Wi-Fi in any letter case: no prompt
  EXPECT_TRUE(shown.empty());

  net = std::nullopt;  // unknown counts as mobile data
  // The prompt shows scaled sizes: 1 MiB at a rate of 2.0 reads as 2.00M.
  HotResManager::nDownloadShowRate = 2.0;
  run(st_.CheckNetStatus(1 << 20));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::pair<std::string, int>{
                          "当前未使用Wifi，需更新资源才能进游戏，是否使用手机流量下载资源？[00FF00](约2.00M)", 2}));
  for (int i = 0; i < 130; ++i) world_->Step(0.05f);  // 6.5 s: shown again every 3 s
  EXPECT_FALSE(done);
  // The prompts appear at 0, 3 and 6 seconds, which makes three within 6.5 seconds.
  EXPECT_EQ(shown.size(), 3u);
  pressed = true;
  ASSERT_TRUE(StepUntil([&] { return done; }));
  EXPECT_EQ(hidden, 1);

  shown.clear();
  // 2048 bytes are needed and 100 are free. The text says 2.00K although the rate is still 2.0,
  // because disk space is shown unscaled.
  run(st_.CheckDiskSpace(2048));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first,
            "[E71F19]剩余存储空间不足2.00K！[-]\n请清理存储空间后，再进入游戏。\n[8CFF68]"
            "提示：删除垃圾文件等可清理存储空间。[-]");
  EXPECT_EQ(shown[0].second, 1);
  for (int i = 0; i < 70; ++i) world_->Step(0.05f);
  EXPECT_FALSE(done);
  // No button takes part here: the check ends by itself once enough space is free, and it then
  // hides the box.
  freeBytes = 4096;
  ASSERT_TRUE(StepUntil([&] { return done; }));
  EXPECT_EQ(hidden, 2);
  // Nothing is needed, so the check ends without a single frame.
  run(st_.CheckDiskSpace(0));
  EXPECT_TRUE(done);
}

TEST_F(DownloadQueueTest, MemoryIsReclaimedInBatches) {
  int reclaims = 0;
  // Counts the calls made by the queue; no memory is really reclaimed in this test.
  st_.hooks.CollectMemory = [&] { ++reclaims; };
  auto queue = [&](const std::string& prefix, int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = prefix + std::to_string(i);
      Serve(name, name);
      AddItem(name, name);
      ASSERT_TRUE(st_.AddDownloadQueue(name));
    }
  };
  // Parallel: after more than 30 ended tasks.
  queue("par", 31);
  ASSERT_TRUE(RunQueue());
  // 31 ended tasks are the first number above 30, so one reclaim is due.
  EXPECT_EQ(reclaims, 1);
  // Sequential: after every 31st file of a run.
  reclaims = 0;
  st_.loading_over = true;
  queue("seq", 62);
  ASSERT_TRUE(RunQueue());
  // 62 files make two full groups of 31.
  EXPECT_EQ(reclaims, 2);
  // The count of updated files runs on across both runs: 31 + 62 = 93.
  EXPECT_EQ(st_.files_updated, 93);
}

TEST_F(DownloadQueueTest, LateUnpackingIsWaitedForWithCyclingProgress) {
  // Works as a switch: nothing counts it down, so unpacking goes on until the test sets it to 0.
  int lateFrames = 10;
  st_.hooks.IsLateZipping = [&] { return lateFrames > 0; };
  AddItem("x", "x");
  Serve("x", "x");
  ASSERT_TRUE(st_.AddDownloadQueue("x"));
  for (int i = 0; i < 8; ++i) world_->Step(0.05f);
  EXPECT_EQ(Hits("/a/x"), 0);  // nothing is fetched while late unpacking runs
  EXPECT_TRUE(Logged(tips_, "正在加载资源"));
  // Matched by prefix because the percentage after it changes from frame to frame.
  EXPECT_TRUE(std::any_of(tips_.begin(), tips_.end(),
                          [](const std::string& t) { return t.rfind("正在解压资源，不消耗流量[00FF00](", 0) == 0; }));
  // A made-up ratio keeps the bar moving, since the late unpacking supplies no real progress here.
  EXPECT_GT(st_.fakeTipRatio, 0);
  lateFrames = 0;
  ASSERT_TRUE(RunQueue());
  EXPECT_EQ(ReadAll(Persist("x")), "x");
}

TEST_F(DownloadQueueTest, AFailedWriteIsNotRecordedAndLeavesNoTemporaryFile) {
  st_.loading_over = true;
  AddItem("blocked", "bytes");
  Serve("blocked", "bytes");
  // The inner directory keeps the target from being empty, so moving a file onto it fails and
  // cannot replace it.
  fs::create_directories(Persist("blocked") / "inside");  // a directory stands where the file goes
  ASSERT_TRUE(st_.AddDownloadQueue("blocked"));
  ASSERT_TRUE(RunQueue());
  EXPECT_TRUE(saved_.empty());
  ASSERT_EQ(reports_.size(), 1u);
  // The prefix alone is compared, as the rest of the message is the cause and may differ between
  // systems.
  EXPECT_EQ(reports_[0].rfind("保存 blocked 失败 ", 0), 0u) << reports_[0];
  EXPECT_FALSE(fs::exists(DownloadTempPath(Persist("blocked").string())));
  EXPECT_TRUE(fs::is_directory(Persist("blocked") / "inside"));
  // Even a failed write settles the item, so it is not fetched again in this process.
  EXPECT_EQ(HotResManager::items["blocked"].downStatus, eDownStatus_Finish);
  EXPECT_EQ(std::count(finishes_.begin(), finishes_.end(), Finish{0, "ui", 0, "blocked"}), 1);
}

TEST(DownloadFormat, UsableChecksumsAndBases) {
  // Usable means exactly 32 hexadecimal digits in either letter case. The refused rows have 0, 16
  // or 33 characters, or the right length with a character that is no digit.
  const std::vector<std::pair<std::string, bool>> md5s = {
      {"0123456789abcdef0123456789abcdef", true},
      {"0123456789ABCDEF0123456789ABCDEF", true},
      {"", false},
      {"0123456789abcdef", false},
      {"0123456789abcdef0123456789abcdef0", false},
      {"0123456789abcdef0123456789abcdeg", false},
      {std::string(32, ' '), false},
  };
  for (const auto& [md5, ok] : md5s) EXPECT_EQ(IsUsableMd5(md5), ok) << md5;
  std::vector<std::string> bases = {"http://a/", "file:///etc/", "HTTPS://b/", "ftp://c/", "/local/", "https://d/"};
  // Filters the list in place: the remaining addresses keep their order, which is also the
  // fallback order, and the scheme is compared without regard to case.
  RefuseNonHttpBases(bases);
  EXPECT_EQ(bases, (std::vector<std::string>{"http://a/", "HTTPS://b/", "https://d/"}));
}

TEST_F(DownloadQueueTest, EntriesWithoutAUsableChecksumAreRefused) {
  st_.loading_over = true;
  fs::create_directories(dir_ / "persist");
  const std::string body = "payload";
  struct Case {
    const char* name;
    std::string md5;
    int zipType;
    std::string md5zip;
    bool oldCopy;
  } cases[] = {
      {"empty", "", 0, "", false},
      {"short", "abc", 0, "", true},
      {"long", std::string(33, 'a'), 0, "", false},
      {"not_hex", std::string(31, 'a') + "g", 0, "", false},
      // An archive is checked against md5zip: a good md5 does not stand in for it.
      {"zip_without_md5zip", GetStreamMd5(std::string_view(body)), 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HotResManager::Item& it = AddItem(c.name, body);
    it.md5 = c.md5;
    it.zipType = c.zipType;
    it.md5zip = c.md5zip;
    // The file is available all the same, so a request made by mistake would succeed and show up
    // in hits_.
    Serve(std::string(c.name) + (c.zipType ? ".zip" : ""), body);
    // An old copy on disk decides whether the refused entry ends on the persistent or on the
    // packaged path.
    if (c.oldCopy) test::WriteAll(Persist(c.name), "previous");
    errors_.clear();
    EXPECT_FALSE(st_.AddDownloadQueue(c.name));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind("AddDownloadQueue refused " + std::string(c.name) + ": no usable md5", 0), 0u)
        << errors_[0];
    // Refusal settles the item at once, with no run needed, so nothing later waits for a download
    // that will not happen.
    EXPECT_EQ(it.downStatus, eDownStatus_Finish);
    EXPECT_EQ(it.path, c.oldCopy ? ePath_PersistantDataPath : ePath_Packaged);
    EXPECT_FALSE(st_.AddDownloadQueue(c.name)) << "settled: never queued later either";
  }
  EXPECT_EQ(st_.GetDownloadQueueStatus(), 0);
  world_->Step(0.05f);
  EXPECT_TRUE(saved_.empty());
  EXPECT_EQ(ReadAll(Persist("short")), "previous");
  // Read directly under the lock, because Hits() would insert an entry and make the map non-empty.
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_TRUE(hits_.empty()) << "nothing was fetched";
}

TEST_F(DownloadQueueTest, BodiesLongerThanTheDeclaredSizeAreCutOff) {
  st_.loading_over = true;
  // x: far too long on a (the length is announced), endless on b, right on c.
  const std::string good(1000, 'g');
  AddItem("x", good);
  // 4 MiB against a declared size of 1000 bytes.
  Serve("x", std::string(size_t(4) << 20, 'L'), "a");
  Serve("x", "", "b", kEndless);
  Serve("x", good, "c");
  // y: endless everywhere; it fails like any request that fails on every base.
  AddItem("y", std::string(500, 'y'));
  Serve("y", "", "abc", kEndless);
  // z: an archive of incompressible bytes is a little longer than its unpacked size; that is
  // allowed for.
  std::mt19937 gen(7);
  std::string noise(20000, '\0');
  // Random bytes do not compress, so the archive keeps the full length and adds its own overhead.
  for (char& ch : noise) ch = static_cast<char>(gen() & 0xFF);
  const std::string archive = CompressLZMABytes(noise);
  // Guards the premise of this case: with a shorter archive, the allowance for overhead would not
  // be tested.
  ASSERT_GT(archive.size(), noise.size());
  HotResManager::Item& z = AddItem("z", noise);
  z.zipType = 1;
  z.md5zip = GetStreamMd5(std::string_view(archive));
  Serve("z.zip", archive);
  for (const char* n : {"x", "y", "z"}) ASSERT_TRUE(st_.AddDownloadQueue(n));
  ASSERT_TRUE(RunQueue());

  // Exceeding the limit counts as a failed attempt, so x moves on through all three bases.
  EXPECT_EQ(Hits("/a/x") + Hits("/b/x") + Hits("/c/x"), 3);
  EXPECT_EQ(ReadAll(Persist("x")), good);
  EXPECT_EQ(HotResManager::items["x"].path, ePath_PersistantDataPath);
  EXPECT_EQ(Hits("/a/y") + Hits("/b/y") + Hits("/c/y"), 3);
  EXPECT_FALSE(fs::exists(Persist("y")));
  // The status is 200 because the reply began normally; the attempt failed when its body passed
  // the limit.
  EXPECT_EQ(reports_, std::vector<std::string>{"获取 y 失败 request.Response = null 200"});
  EXPECT_EQ(ReadAll(Persist("z")), noise);
  // No body was held past its limit: 1000 bytes per attempt at x, 500 at y, the archive.
  EXPECT_LE(st_.bytesReceived, static_cast<int64_t>(3 * 1000 + 3 * 500 + archive.size()));
  // At the least, the good copy of x and the archive of z have to be received in full.
  EXPECT_GE(st_.bytesReceived, static_cast<int64_t>(good.size() + archive.size()));
}

// A pack archive that passes its checksum but does not decode while the loading screen shows is
// a failed download: reported, the old or packaged copy used, nothing recorded, and nothing left
// unpacking for the gate to wait on.
TEST_F(DownloadQueueTest, AnArchiveThatDoesNotDecodeWhileLoadingIsAFailedDownload) {
  loadingShown_ = true;
  fs::create_directories(dir_ / "persist");
  const std::string plain = std::string(3000, 'q') + "body";
  std::string damaged = CompressLZMABytes(plain);
  // The header is left intact and every byte after it is changed, so the archive keeps its length
  // and looks valid until its content is decoded.
  for (size_t i = kPackArchiveHeaderSize; i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  // The gate as the boot object has it: open once nothing is missing or unpacking.
  bool gateOpen = false;
  // Each call overwrites the flag, so after the run it holds the answer of the last check. An item
  // left in the unpacking state would keep it false.
  st_.hooks.CheckLoading = [&] {
    gateOpen = std::all_of(HotResManager::items.begin(), HotResManager::items.end(), [](const auto& e) {
      return e.second.path != ePath_None && e.second.zipStatus != eZipStatus_Zipping;
    });
  };
  struct Case {
    const char* name;
    bool oldCopy;
  } cases[] = {{"with_old", true}, {"without_old", false}};
  for (const Case& c : cases) {
    HotResManager::Item& it = AddItem(c.name, plain);
    it.zipType = 1;
    it.md5zip = GetStreamMd5(std::string_view(damaged));
    Serve(std::string(c.name) + ".zip", damaged);
    if (c.oldCopy) test::WriteAll(Persist(c.name), "previous version");
    ASSERT_TRUE(st_.AddDownloadQueue(c.name));
  }
  // An archive whose name was decoded once already in this process is never decoded again.
  ASSERT_TRUE(ZIPWrapper::AsyncDecodeNoCoroutine("again", CompressLZMABytes("x"), (dir_ / "elsewhere").string()));
  HotResManager::Item& again = AddItem("again", plain);
  again.zipType = 1;
  const std::string fine = CompressLZMABytes(plain);
  // This archive is intact, so its failure below can come only from the reuse of the name.
  again.md5zip = GetStreamMd5(std::string_view(fine));
  Serve("again.zip", fine);
  ASSERT_TRUE(st_.AddDownloadQueue("again"));
  ASSERT_TRUE(RunQueue());

  EXPECT_TRUE(gateOpen) << "the last CheckLoading of the run found nothing to wait for";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& it = HotResManager::items[c.name];
    // Back to none rather than left at unpacking, which would hold the gate closed for good.
    EXPECT_EQ(it.zipStatus, eZipStatus_None);
    EXPECT_EQ(it.downStatus, eDownStatus_Finish);
    EXPECT_EQ(it.path, c.oldCopy ? ePath_PersistantDataPath : ePath_Packaged);
    if (c.oldCopy) {
      EXPECT_EQ(ReadAll(Persist(c.name)), "previous version") << "the old copy is kept";
    } else {
      EXPECT_FALSE(fs::exists(Persist(c.name)));
    }
    EXPECT_FALSE(fs::exists(Persist(std::string(c.name) + ".part")));
    EXPECT_TRUE(Logged(reports_, "解压 " + std::string(c.name) + " 失败"));
    EXPECT_TRUE(Logged(warnings_, "DownloadFileQueue 文件没解压完？ " + Persist(c.name).string()));
    // The address named is the first base: the transfer itself passed its checksum there, so the
    // other bases were not tried.
    EXPECT_TRUE(std::any_of(tips_.begin(), tips_.end(), [&](const std::string& t) {
      return t.rfind("加载文件失败：" + Base("a") + c.name + ".zip?t=", 0) == 0;
    }));
  }
  EXPECT_EQ(HotResManager::items["again"].path, ePath_Packaged);
  EXPECT_NE(HotResManager::items["again"].zipStatus, eZipStatus_Zipping);
  EXPECT_TRUE(Logged(reports_, "解压 again 失败"));
  EXPECT_FALSE(fs::exists(Persist("again")));
  EXPECT_TRUE(saved_.empty()) << "nothing is recorded";
  // With no archive unpacked there is nothing new to write into the manifest.
  EXPECT_EQ(manifestWrites_, 0);
  EXPECT_TRUE(st_.downloadZipQueuePath.empty());
}

// After the hand-over with the loading screen still up, archives are decoded in the background
// and collected at the end of the run: one that does not decode reaches the scripts as a failed
// file (result 0) before the run's end, one that decodes is recorded without a per-file result.
TEST_F(DownloadQueueTest, AnArchiveThatDoesNotDecodeAfterHandOverIsReportedAsFailed) {
  st_.loading_over = true;
  loadingShown_ = true;
  const std::string plain = std::string(3000, 'w') + "body";
  const std::string fine = CompressLZMABytes(plain);
  std::string damaged = fine;
  for (size_t i = kPackArchiveHeaderSize; i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  struct Case {
    const char* name;
    const std::string* archive;
    int pack;
  } cases[] = {{"late_bad", &damaged, 3}, {"late_good", &fine, 3}};
  // Entered by hand because the files are queued directly and not through StartDownloadPack.
  // Without an entry, each finished file would log that the pack is not contained.
  st_.m_downloadPackInfo[3] = SDownloadPackInfo{0, 2};
  for (const Case& c : cases) {
    HotResManager::Item& it = AddItem(c.name, plain, c.pack);
    it.zipType = 1;
    it.md5zip = GetStreamMd5(std::string_view(*c.archive));
    Serve(std::string(c.name) + ".zip", *c.archive);
    ASSERT_TRUE(st_.AddDownloadQueue(c.name));
  }
  ASSERT_TRUE(RunQueue());
  // The good archive has no entry of its own here; it shows up in saved_ instead.
  EXPECT_EQ(finishes_, (std::vector<Finish>{{0, "ui", 3, "late_bad"}, {1, "", 0, ""}}));
  EXPECT_EQ(saved_, std::vector<std::string>{"late_good"});
  EXPECT_EQ(ReadAll(Persist("late_good")), plain);
  EXPECT_FALSE(fs::exists(Persist("late_bad")));
  EXPECT_EQ(HotResManager::items["late_bad"].path, ePath_Packaged);
  EXPECT_EQ(st_.m_downloadPackInfo[3].nUpdateFile, 2) << "a failed file counts towards its pack";
}

// The download progress of a run never passes 100 % and ends with a 100 % line, also when the
// totals were left from an earlier run (a pack fetched in play) or set too small by scripts.
TEST_F(DownloadQueueTest, ProgressNeverPassesAHundredAndEndsThere) {
  // Collects the percentages of all download lines so far. std::stod stops at the percent sign, so
  // "50.0%" followed by the sizes gives 50.
  auto percents = [this] {
    std::vector<double> out;
    const std::string prefix = "正在更新资源：";
    for (const std::string& t : tips_)
      if (t.rfind(prefix, 0) == 0) out.push_back(std::stod(t.substr(prefix.size())));
    return out;
  };
  loadingShown_ = true;
  st_.loading_over = true;
  // The three files of a round come to 400 + 700 + 1000 = 2100 bytes, so the first two rows start
  // with totals that do not fit the run.
  struct Case {
    const char* label;
    int64_t total, updated;  // the counters when the run starts
    bool reset;              // scripts call ResetTipDownload(total) first
  } cases[] = {
      {"counters of the finished start-up", 1505, 1505, false},
      {"a reset to a total too small", 10, 0, true},
      {"fresh counters", 0, 0, false},
  };
  // Makes the names differ between rounds, since a finished item cannot be queued a second time.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    tips_.clear();
    st_.files_totalSize = c.total;
    st_.files_updatedSize = c.updated;
    // Runs after the counters are assigned, as a script would do it, and sets the updated size
    // back to 0.
    if (c.reset) st_.ResetTipDownload(c.total);
    const int64_t receivedBefore = st_.bytesReceived;
    int64_t served = 0;
    for (int i = 0; i < 3; ++i) {
      const std::string name = "r" + std::to_string(round) + "_" + std::to_string(i);
      const std::string body(static_cast<size_t>(400 + 300 * i), 'p');
      AddItem(name, body);
      if (i == 1) {
        Serve(name, "missing", "a", 404);  // one retry on the next base
        // The length of the body "missing", which is received although its status is an error.
        served += 7;
      }
      // Base a is left out for the middle file, or this call would replace the 404 set just above.
      Serve(name, body, i == 1 ? "bc" : "abc");
      served += static_cast<int64_t>(body.size());
      ASSERT_TRUE(st_.AddDownloadQueue(name));
    }
    ++round;
    ASSERT_TRUE(RunQueue());
    const std::vector<double> p = percents();
    ASSERT_FALSE(p.empty());
    for (double v : p) EXPECT_LE(v, 100.0);
    ASSERT_GE(tips_.size(), 1u);
    // Searched from the end because other texts may follow the last download line.
    const auto last = std::find_if(tips_.rbegin(), tips_.rend(),
                                   [](const std::string& t) { return t.rfind("正在更新资源：", 0) == 0; });
    EXPECT_EQ(last->rfind("正在更新资源：100.0%", 0), 0u) << *last;
    EXPECT_FLOAT_EQ(progress_, 1.0f);
    // 2100 bytes of files and 7 of the error page make 2107 per round. bytesReceived is not reset
    // between runs, so the difference is compared.
    EXPECT_EQ(st_.bytesReceived - receivedBefore, served) << "every body that arrived, the 404 page included";
  }
}

}  // namespace
}  // namespace lt
