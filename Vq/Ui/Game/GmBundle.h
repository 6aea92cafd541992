// GmBundle.h: the bundle HUD: one "drop" button, shown while the controlled character carries a bundle, that
// asks the server to drop it. It fades in and out as the character picks bundles up and drops them. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

constexpr uint32_t GM_BUNDLE_CHILD_BUTTON = 0;
constexpr float GM_BUNDLE_FADE_SECONDS = 0.15f;
// The item carried, for the tests (result: uint32_t*).
constexpr unsigned GM_BUNDLE_MSG_GET_CARRIED = 85;

// The bundle HUD's frame procedure (no create parameter); its calls go through GmEffectLocal.h's table.
int32_t GmBundleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
