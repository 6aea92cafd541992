// FrameSeam.cpp: stand-ins for the modules that join the frame toolkit later (content,
// the render cache, gamepads, tooltips, the non-client area). Each answers as
// its module would with nothing registered; each module replaces its stand-ins with its own file.
#include "Engine/Frame/FrameLocal.h"

int32_t s_interfaceHiding = 0;

// ---- Text styles and the non-client area ----

void FrameTextStyleRemove(CFrame*) {}
void FrameNcRemove(CFrame*) {}
void FrameNcRedecodeTitles() {}

// ---- Content and frame models ----

void FrameContentAttach(CFrame*) {}
void FrameContentRebuild(CFrame*) {}
void FrameContentRetransform(CFrame*) {}
void FrameContentOnState(CFrame*, uint32_t, uint32_t) {}
void FrameContentRemove(CFrame*) {}
void FrameContentUpdate(float) {}
void FrameArtCacheFlush() {}

// ---- The render cache ----

// The draw list changed: whatever is under the pointer may have changed with it.
void FrameCacheInvalidateList() {
    FrameMouseRetest();
}
void FrameCacheRemove(CFrame*) {}
void FrameCacheDraw(float) {}

// ---- Gamepads ----

void FrameGamepadOnEvent(const EventHdr*, const void*) {}
void FrameGamepadAttach(CFrame*) {}
void FrameGamepadOnState(CFrame*, uint32_t, uint32_t) {}
void FrameGamepadRelease(CFrame*) {}
void FrameGamepadRemove(CFrame*) {}
void FrameGamepadTick(uint32_t) {}
void FrameGamepadShutdown() {}
// Without the gamepad layer no key is its own, the gamepad was never used, and its cursor is off.
bool FrameGamepadKeyHook(uint32_t, bool) {
    return false;
}
uint32_t FrameGamepadMsSinceUse() {
    return 0xFFFFFFFF;
}
void FrameGamepadCursorOff() {
    FrameMouseSetInputMode(0);
}
float FrameGamepadCursorRadius() {
    return 0;
}
void FrameGamepadCursorOverlay(HGrTexture) {}

// ---- Tooltips and the non-client area's mouse ----

void FrameTooltipHover(CFrame*) {}
void FrameTooltipRemove(CFrame*) {}
void FrameNcPointer(CFrame*, bool) {}
void FrameNcMouse(CFrame*, unsigned, float, float, uint32_t, uint32_t) {}
