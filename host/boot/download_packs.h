// On-demand packs: the script-facing side of pack downloads (starting a pack, following its
// progress, the fast-download switch). The operations are members of DownloadState
// (host/boot/download_queue.h), implemented in download_packs.cpp:
//   StartDownloadPack(nIndex, nIsStandAlone)  activates a pack (lower inactive packs first,
//       highest first, unless stand-alone) and queues its missing files;
//   CheckDownload(nPack, isAdd)               counts a finished file of a started pack and
//       writes the persistent manifest when the pack's last file finished;
//   GetDownloadPackStatus / GetDownloadingPack{Size,LeftSize,Total,Left}  catalogue sums;
// and, not a member, GetAllPackSize (the sums of packs 1..n that Helper offers scripts).
// Invariants: m_downloadPackInfo holds only packs started in this process; sums wrap as
// 32-bit signed integers.
#pragma once

#include "host/boot/download_queue.h"

namespace lt {

// The catalogue's sum of `size` over the items of packs 1 to `nMaxPack`: with `nGetType` 1 only
// those already placed (path not ePath_None), with 2 only those still missing, else all.
int32_t GetAllPackSize(int32_t nMaxPack, int32_t nGetType);

}  // namespace lt
