// On-demand packs; see download_packs.h.
#include "host/boot/download_packs.h"

#include "engine/core/log.h"

namespace lt {

namespace {
// 32-bit sums that wrap instead of overflowing.
int32_t Add32(int32_t a, int64_t b) {
  // Going through unsigned makes the wrap defined, where signed overflow would not be: 2147483647
  // plus 1 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

void DownloadState::StartDownloadPack(int nIndex, int nIsStandAlone) {
  if (nIndex == 0 || !loading_over) {
    Debug::LogWarning("StartDownloadPack !loading_over " + std::to_string(nIndex));
    return;
  }
  // Passing 1 stops each lower pack from walking down again. With only pack 2 active, starting 4
  // starts 3, then 1, then 4 itself.
  if (nIsStandAlone == 0)
    for (int pack = nIndex - 1; pack >= 1; --pack)
      if (!HotResManager::IsUsePack(pack)) StartDownloadPack(pack, 1);
  if (HotResManager::IsUsePack(nIndex)) {
    Debug::LogWarning("StartDownloadPack already used " + std::to_string(nIndex));
    return;
  }
  HotResManager::SetUsePack(nIndex);
  int32_t count = 0;
  // Counts only files the queue accepted. A later retry from the next base goes through
  // AddDownloadQueue directly, so the total stays one per file.
  for (auto& [name, it] : HotResManager::items)
    if (it.pack == nIndex && it.path == ePath_None && AddDownloadQueue(name)) ++count;
  // Set after queueing, yet in time: a new queue run waits a frame before its first download, so
  // CheckDownload finds the entry.
  m_downloadPackInfo[nIndex] = SDownloadPackInfo{0, count};
  CheckDownload(nIndex, false);
  // With nothing queued, no file of this call will report a result, so a task tells the scripts
  // instead.
  if (count == 0 && hooks.StartTask) hooks.StartTask(NotifyEmptyPack(nIndex));
}

Task DownloadState::NotifyEmptyPack(int nIndex) {
  // The frame's wait lets StartDownloadPack return before its caller hears the result.
  co_await NextFrame{};
  if (hooks.OnDownloadFinish) hooks.OnDownloadFinish(1, "", nIndex, "");
}

void DownloadState::CheckDownload(int nPack, bool isAdd) {
  auto found = m_downloadPackInfo.find(nPack);
  if (found == m_downloadPackInfo.end()) {
    Debug::LogError("CheckDownload m_downloadPackInfo not contain " + std::to_string(nPack));
    return;
  }
  if (!isAdd) return;
  SDownloadPackInfo& info = found->second;
  // AfterFile comes here for failed files too, so a pack with failures still reaches its total.
  ++info.nUpdateFile;
  if (info.nUpdateFile == info.nTotalFile && hooks.SaveVersionFile) hooks.SaveVersionFile();
}

int DownloadState::GetDownloadPackStatus(int nPack) const {
  if (nPack == 0) return 0;
  if (!HotResManager::IsUsePack(nPack)) return 1;
  // A failed file also stops counting as missing, because FallBack gives it a path.
  for (const auto& [name, it] : HotResManager::items)
    if (it.pack == nPack && it.path == ePath_None) return 2;
  return 0;
}

int32_t DownloadState::GetDownloadingPackSize(int nPack) const {
  int32_t sum = 0;
  // A negative pack sums the files still waiting in the queue; those already taken off it for
  // download are left out.
  if (nPack < 0) {
    for (const SDownloadFileInfo& f : downloadQueue) {
      auto found = HotResManager::items.find(f.name);
      if (found != HotResManager::items.end()) sum = Add32(sum, found->second.size);
    }
    return sum;
  }
  for (const auto& [name, it] : HotResManager::items)
    if (it.pack == nPack) sum = Add32(sum, it.size);
  return sum;
}

int32_t DownloadState::GetDownloadingPackLeftSize(int nPack) const {
  int32_t sum = 0;
  // A file counts at full size until its path is set, whatever part has arrived.
  for (const auto& [name, it] : HotResManager::items)
    if (it.pack == nPack && it.path == ePath_None) sum = Add32(sum, it.size);
  return sum;
}

int32_t DownloadState::GetDownloadingPackTotal(int nPack) const {
  int32_t n = 0;
  for (const auto& [name, it] : HotResManager::items)
    if (it.pack == nPack) ++n;
  return n;
}

int32_t DownloadState::GetDownloadingPackLeft(int nPack) const {
  int32_t n = 0;
  for (const auto& [name, it] : HotResManager::items)
    if (it.pack == nPack && it.path == ePath_None) ++n;
  return n;
}

int32_t GetAllPackSize(int32_t nMaxPack, int32_t nGetType) {
  int32_t sum = 0;
  for (const auto& [name, it] : HotResManager::items) {
    // Pack 0 is left out, so a maximum below 1 gives 0.
    if (it.pack < 1 || it.pack > nMaxPack) continue;
    if (nGetType == 1 && it.path == ePath_None) continue;
    if (nGetType == 2 && it.path != ePath_None) continue;
    sum = Add32(sum, it.size);
  }
  return sum;
}

}  // namespace lt
