// GmView.h: the game view (the game frame's child 6). A stand-in until it is built: a frame over the whole
// stage that keeps its create parameter, the map's connect flags, and flushes the account client's queue every
// frame as the root does outside the game view. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
