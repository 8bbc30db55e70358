// ZIPWrapper: unpacking of pack archives (host/boot/pack_archive.h) on one background decoder
// thread, plus the late-unpacking order queries that only read a late list and the catalogue.
//
// Threads. The decoder thread is created by the first asynchronous decode (and again by the
// first one after Close). It shares exactly two structures with the frame thread, each behind
// its own lock, and never holds both locks at once nor either one while it decodes:
//   * the job queue (m_decodeQueue, m_decodeQueue_lock), together with isDecoding and the
//     output path of the job in hand;
//   * the finished outputs (m_decodeDone_lock): the done set of outputs decoded and not yet
//     collected, and the failed set of outputs whose archive did not decode.
// The decoder touches nothing else: no Lua state, no engine object, no catalogue item. It logs
// its failures to the console (engine log lines from other threads reach only the console).
// Everything else here (decodeHistory, the thread object, the counters of AsyncDecode) is
// frame thread only.
//
// Hostile archives. A job whose archive has a damaged header, a length over the limit
// (SetMaxLength, 1 GiB by default) or a body that does not decode writes an error line naming
// the output and the offset, leaves no partial output and the previous output (an older
// version) untouched (the archive reader writes aside and renames over it only after a whole
// stream), lands in the failed set instead of the done set, and the
// decoder goes on with the next job. A waiting AsyncDecode then ends with its `ok` false, so the
// caller does not mark the item finished.
//
// Close. Close() asks the decoder to stop and joins it. A job in hand is finished first (the
// archive reader cannot be interrupted, and finishing it is what keeps its output whole):
// its output lands in the done or failed set as usual. Jobs still queued are kept, with a log
// line saying how many: the next asynchronous decode (or WaitDecodeDone for one of them) starts
// a new decoder, which decodes them. Tasks awaiting a kept job keep waiting until then. Close
// without a decoder does nothing, so it may be called any number of times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/task/task.h"

namespace lt {

class ZIPWrapper {
 public:
  struct DecodeData {
    std::string bytes;    // the whole archive
    std::string outFile;  // full path of the unpacked file
  };

  // Synchronous unpacking on the calling thread (pack_archive's DecompressFileLZMABytes with
  // the current length limit); throws PackArchiveError.
  static void DecompressFileLZMABytes(const std::string& bytes, const std::string& outFile);

  // Unpacks `bytes` into `outFile` on the decoder thread and waits, polling every 0.1 seconds
  // of game time, until the decoder has finished it; the output is then collected from the
  // done set. A none argument logs "AsyncDecode sth==null" and ends. A name already handed to
  // an asynchronous decode in this process ends at once, decoding nothing. `ok`, when given,
  // is true only when this task's job decoded into `outFile`.
  static Task AsyncDecode(std::optional<std::string> name, std::optional<std::string> bytes,
                          std::optional<std::string> outFile, bool* ok = nullptr);
  // Queues the job without waiting; the caller collects it with RemoveDecodeDone(outFile)
  // (or learns of its failure with RemoveDecodeFailed(outFile)). False, logging
  // "AsyncDecodeNoCoroutine failed", for a none argument or a name already decoded.
  static bool AsyncDecodeNoCoroutine(const std::optional<std::string>& name, std::optional<std::string> bytes,
                                     const std::optional<std::string>& outFile);

  // The decoder holds a job or the queue is not empty. Read without the locks, so it may
  // answer false while the decoder is taking the last job: for pacing waits only.
  static bool HasQueuedDecode();
  static bool TestDecodeDone(const std::string& file);
  static bool RemoveDecodeDone(const std::string& file);
  // The failed set: outputs whose archive did not decode.
  static bool TestDecodeFailed(const std::string& file);
  static bool RemoveDecodeFailed(const std::string& file);

  // Blocks the calling (frame) thread, looking every 50 milliseconds, until `file` is in the
  // done set (true; it stays there for its AsyncDecode to collect) or the failed set (false).
  // Answers false at once when no queued or running job writes `file`. Starts a decoder when
  // the job is queued but none runs (after Close), so the wait always ends.
  static bool WaitDecodeDone(const std::string& file);

  // Milliseconds the idle decoder sleeps between looks at the queue (500 at start).
  static void SetSleepInterval(int nInterval);
  // Largest unpacked length an archive may declare (bytes); 1 GiB at start.
  static void SetMaxLength(uint64_t maxLength);

  // Stops and joins the decoder if there is one; see the file comment. Idempotent.
  static void Close();
  // Whether a decoder thread exists.
  static bool IsRunning();

  // Closes, then forgets the queue, the done and failed sets, the history and the counters,
  // and restores the sleep interval and the length limit (tests).
  static void Reset();

  static inline int32_t nDecodeCount = 0;  // completed AsyncDecode tasks since the last reclaim

 private:
  // The shared state lives on the heap and is never freed: a decoder still running when the
  // process exits (nobody called Close) never meets destroyed queues or locks.
  struct State;
  static State& S();
  static void EnsureThread();
  static void Enqueue(std::string bytes, const std::string& outFile);
  static void DecodeLoop();
};

// Late-unpacking queries over a late list whose next name is its last element (the boot
// object keeps the list; these read the catalogue, HotResManager::items).
//
// Bytes still to unpack up to order `nTargetOrder`: the sizes of the items from the next one
// backwards until the first whose zipType exceeds `nTargetOrder`; names outside the catalogue
// are skipped.
int64_t GetUnZipFileOrderSize(const std::vector<std::string>& lateUnZipList, int32_t nTargetOrder);
// Removes the first occurrence of `name` from the list.
void SkipLateUnzipFile(std::vector<std::string>& lateUnZipList, const std::string& name);

}  // namespace lt
