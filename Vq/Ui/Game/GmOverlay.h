// GmOverlay.h: the flash overlay (view child 9): one flat colour over the whole frame, drawn on content layer 8;
// the view makes it on the agent views' flash message and fades it out. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned GM_OVERLAY_LAYER = 8;
// Create parameter: const uint32_t* the ARGB colour (required). No base procedure.
int32_t GmOverlayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
