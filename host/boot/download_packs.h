// On-demand packs: the script-facing side of pack downloads (starting a pack, following its
// progress, the fast-download switch). The operations are members of DownloadState
// (host/boot/download_queue.h), implemented in download_packs.cpp:
//   StartDownloadPack(nIndex, nIsStandAlone)  activates a pack (lower inactive packs first,
//       highest first, unless stand-alone) and queues its missing files;
//   CheckDownload(nPack, isAdd)               counts a finished file of a started pack and
//       writes the persistent manifest when the pack's last file finished;
//   GetDownloadPackStatus / GetDownloadingPack{Size,LeftSize,Total,Left}  catalogue sums.
// Invariants: m_downloadPackInfo holds only packs started in this process; sums wrap as
// 32-bit signed integers.
#pragma once

#include "host/boot/download_queue.h"
