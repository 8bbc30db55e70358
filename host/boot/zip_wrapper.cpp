// The decoder thread and its two locked structures; see zip_wrapper.h for the rules.
#include "host/boot/zip_wrapper.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/log.h"
#include "host/boot/pack_archive.h"
#include "host/resources/hot_res_manager.h"

namespace lt {

namespace {
constexpr int32_t kDefaultSleepInterval = 500;
constexpr int32_t kQuickPolls = 30;    // 10-millisecond looks after a job
constexpr int32_t kReclaimEvery = 30;  // completed AsyncDecode tasks between reclaims
constexpr float kWaitYield = 0.1f;     // AsyncDecode's polling interval (game seconds)
constexpr auto kUnZipNowPoll = std::chrono::milliseconds(50);
}  // namespace

struct ZIPWrapper::State {
  // Frame thread only.
  std::thread decode_thread_;
  std::set<std::string> decodeHistory;

  // Guarded by m_decodeQueue_lock (queueLength_ and isDecoding are written under it and read
  // without it).
  std::mutex m_decodeQueue_lock;
  std::deque<DecodeData> m_decodeQueue;
  std::string decodingFile_;  // output of the job in hand, empty when none
  std::atomic<size_t> queueLength_{0};
  std::atomic<bool> isDecoding{false};

  // Guarded by m_decodeDone_lock.
  std::mutex m_decodeDone_lock;
  std::set<std::string> m_decodeDone;
  std::set<std::string> m_decodeFailed;

  std::atomic<int32_t> nSleepInterval{kDefaultSleepInterval};
  std::atomic<int32_t> nLastDecodeCount{0};
  std::atomic<uint64_t> maxLength{kPackArchiveMaxLength};

  // The stop request; the decoder's sleeps wait on it.
  std::mutex stop_mu;
  std::condition_variable stop_cv;
  bool stop = false;

  // Sleeps, or returns true at once when a stop is requested.
  bool SleepOrStop(int milliseconds) {
    std::unique_lock<std::mutex> lock(stop_mu);
    return stop_cv.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)), [this] { return stop; });
  }
  bool StopRequested() {
    std::lock_guard<std::mutex> lock(stop_mu);
    return stop;
  }
};

ZIPWrapper::State& ZIPWrapper::S() {
  static State* state = new State;  // never freed, see the header
  return *state;
}

void ZIPWrapper::DecompressFileLZMABytes(const std::string& bytes, const std::string& outFile) {
  lt::DecompressFileLZMABytes(bytes, outFile, S().maxLength.load());
}

void ZIPWrapper::EnsureThread() {
  State& s = S();
  if (s.decode_thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s.stop_mu);
    s.stop = false;
  }
  s.decode_thread_ = std::thread(&ZIPWrapper::DecodeLoop);
}

void ZIPWrapper::Enqueue(std::string bytes, const std::string& outFile) {
  State& s = S();
  // The previous output is not deleted here: it stays readable (the old copy a failed decode
  // falls back to) until the decoder renames the new one over it. Only the done set tells that
  // a job finished, never the file's presence.
  std::lock_guard<std::mutex> lock(s.m_decodeQueue_lock);
  s.m_decodeQueue.push_back(DecodeData{std::move(bytes), outFile});
  s.queueLength_ = s.m_decodeQueue.size();
}

void ZIPWrapper::DecodeLoop() {
  State& s = S();
  for (;;) {
    if (s.StopRequested()) return;
    if (s.queueLength_.load() == 0) {
      int ms = 10;
      if (s.nLastDecodeCount.load() <= 0)
        ms = s.nSleepInterval.load();
      else
        --s.nLastDecodeCount;
      if (s.SleepOrStop(ms)) return;
      continue;
    }
    DecodeData job;
    {
      std::lock_guard<std::mutex> lock(s.m_decodeQueue_lock);
      if (s.m_decodeQueue.empty()) continue;
      s.isDecoding = true;
      job = std::move(s.m_decodeQueue.front());
      s.m_decodeQueue.pop_front();
      s.queueLength_ = s.m_decodeQueue.size();
      s.decodingFile_ = job.outFile;
    }
    // No lock is held while decoding.
    bool ok = false;
    std::string problem;
    try {
      lt::DecompressFileLZMABytes(job.bytes, job.outFile, s.maxLength.load());
      ok = true;
    } catch (const std::exception& e) {
      problem = e.what();
    } catch (...) {
      problem = "unknown error";
    }
    std::string().swap(job.bytes);  // the archive is held whole: let it go before the next one
    if (!ok) Debug::LogError("ZIPWrapper decode failed: " + job.outFile + ": " + problem);
    {
      std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
      if (ok) {
        s.m_decodeDone.insert(job.outFile);
        s.m_decodeFailed.erase(job.outFile);
      } else {
        s.m_decodeFailed.insert(job.outFile);
      }
    }
    bool stopping = s.SleepOrStop(10);
    {
      std::lock_guard<std::mutex> lock(s.m_decodeQueue_lock);
      s.isDecoding = false;
      s.decodingFile_.clear();
    }
    s.nLastDecodeCount = kQuickPolls;
    if (stopping) return;
  }
}

Task ZIPWrapper::AsyncDecode(std::optional<std::string> name, std::optional<std::string> bytes,
                             std::optional<std::string> outFile, bool* ok) {
  if (ok) *ok = false;
  if (!name || !bytes || !outFile) {
    Debug::LogError("AsyncDecode sth==null");
    co_return;
  }
  EnsureThread();
  if (!S().decodeHistory.insert(*name).second) co_return;
  const std::string file = *outFile;
  Enqueue(std::move(*bytes), file);
  bytes.reset();
  for (;;) {
    co_await Seconds(kWaitYield);
    bool done = false, failed = false;
    {
      State& s = S();
      std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
      done = s.m_decodeDone.erase(file) > 0;
      if (!done) failed = s.m_decodeFailed.erase(file) > 0;
    }
    if (failed) co_return;
    if (done) {
      if (ok) *ok = true;
      if (++nDecodeCount > kReclaimEvery) {
        nDecodeCount = 0;
        malloc_trim(0);
      }
      co_return;
    }
  }
}

bool ZIPWrapper::AsyncDecodeNoCoroutine(const std::optional<std::string>& name, std::optional<std::string> bytes,
                                        const std::optional<std::string>& outFile) {
  if (!name || !bytes || !outFile) {
    Debug::LogError("AsyncDecodeNoCoroutine failed");
    return false;
  }
  EnsureThread();
  if (!S().decodeHistory.insert(*name).second) {
    Debug::LogError("AsyncDecodeNoCoroutine failed");
    return false;
  }
  Enqueue(std::move(*bytes), *outFile);
  return true;
}

bool ZIPWrapper::HasQueuedDecode() {
  State& s = S();
  return s.isDecoding.load() || s.queueLength_.load() != 0;
}

bool ZIPWrapper::TestDecodeDone(const std::string& file) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
  return s.m_decodeDone.count(file) > 0;
}

bool ZIPWrapper::RemoveDecodeDone(const std::string& file) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
  return s.m_decodeDone.erase(file) > 0;
}

bool ZIPWrapper::TestDecodeFailed(const std::string& file) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
  return s.m_decodeFailed.count(file) > 0;
}

bool ZIPWrapper::RemoveDecodeFailed(const std::string& file) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
  return s.m_decodeFailed.erase(file) > 0;
}

bool ZIPWrapper::WaitDecodeDone(const std::string& file) {
  State& s = S();
  for (;;) {
    // Pending first, then finished: a job moves queue -> in hand -> done/failed, so a job not
    // pending at the first look and not finished at the second has no result coming.
    bool pending;
    {
      std::lock_guard<std::mutex> lock(s.m_decodeQueue_lock);
      pending = s.decodingFile_ == file || std::any_of(s.m_decodeQueue.begin(), s.m_decodeQueue.end(),
                                                       [&](const DecodeData& d) { return d.outFile == file; });
    }
    {
      std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
      if (s.m_decodeDone.count(file)) return true;
      if (s.m_decodeFailed.count(file)) return false;
    }
    if (!pending) return false;
    EnsureThread();
    std::this_thread::sleep_for(kUnZipNowPoll);
  }
}

void ZIPWrapper::SetSleepInterval(int nInterval) { S().nSleepInterval = nInterval; }

void ZIPWrapper::SetMaxLength(uint64_t maxLength) { S().maxLength = maxLength; }

bool ZIPWrapper::IsRunning() { return S().decode_thread_.joinable(); }

void ZIPWrapper::Close() {
  State& s = S();
  if (!s.decode_thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(s.stop_mu);
    s.stop = true;
  }
  s.stop_cv.notify_all();
  s.decode_thread_.join();
  s.decode_thread_ = std::thread();
  if (size_t kept = s.queueLength_.load())
    Debug::LogWarning("ZIPWrapper.Close: " + std::to_string(kept) + " queued decode job(s) kept for the next decoder");
}

void ZIPWrapper::Reset() {
  Close();
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.m_decodeQueue_lock);
    s.m_decodeQueue.clear();
    s.queueLength_ = 0;
  }
  {
    std::lock_guard<std::mutex> lock(s.m_decodeDone_lock);
    s.m_decodeDone.clear();
    s.m_decodeFailed.clear();
  }
  s.decodeHistory.clear();
  s.nSleepInterval = kDefaultSleepInterval;
  s.nLastDecodeCount = 0;
  s.maxLength = kPackArchiveMaxLength;
  nDecodeCount = 0;
}

int64_t GetUnZipFileOrderSize(const std::vector<std::string>& lateUnZipList, int32_t nTargetOrder) {
  int64_t total = 0;
  for (auto it = lateUnZipList.rbegin(); it != lateUnZipList.rend(); ++it) {
    auto found = HotResManager::items.find(*it);
    if (found == HotResManager::items.end()) continue;
    if (found->second.zipType > nTargetOrder) break;
    total += found->second.size;
  }
  return total;
}

void SkipLateUnzipFile(std::vector<std::string>& lateUnZipList, const std::string& name) {
  auto it = std::find(lateUnZipList.begin(), lateUnZipList.end(), name);
  if (it != lateUnZipList.end()) lateUnZipList.erase(it);
}

}  // namespace lt
