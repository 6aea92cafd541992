// GmCtlSkCapture.h: the three-second flare over a skill icon that was just captured: three textured quads
// turning and shrinking about the frame's centre while the whole fades in, holds and fades out; the frame
// destroys itself when the time is up. The skill image creates a new one as its child 2 for every capture
// message. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

namespace Controls::SkillImage {

constexpr float GM_CTL_SK_CAPTURE_SECONDS = 3;
constexpr uint32_t GM_CTL_SK_CAPTURE_ART = 85012;
constexpr unsigned GM_CTL_SK_CAPTURE_LAYER = 4; // the content layer of its model

// The frame class (no messages of its own; no create parameter).
int32_t GmCtlSkCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The flare's opacity (0..1) at seconds since its start: in over the first tenth, out over the last.
float GmCtlSkCaptureAlpha(float seconds);

} // namespace Controls::SkillImage
