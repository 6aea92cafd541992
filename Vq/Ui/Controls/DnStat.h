// DnStat.h: the download and connection status "DnStat", a 16 x 16 frame: the connection's quality as one
// of three images by the last latency, a download icon over it while content files arrive (and 3 s after
// the last progress), and a tooltip with the frame time, the latencies, the game server and the amount
// downloaded. The pregame scene (child 3) and the game view's HUD (child 79) create it. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure; no create parameter.
int32_t DnStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Download tracking allowed (1 at start). Clearing it while this module tracks a download ends the
// tracker. The UI shell: 0 while the loading screen is up, 1 again when the game view is created.
void DnStatSetEnabled(uint32_t enabled);
