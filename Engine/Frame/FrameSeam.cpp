// FrameSeam.cpp: stand-ins for the modules that join the frame toolkit later (rectangles, fonts, content,
// the render cache, keys, mouse, gamepads, touch, cursors, tooltips, the non-client area). Each answers as
// its module would with nothing registered; each module replaces its stand-ins with its own file.
#include "Engine/Frame/FrameLocal.h"

int32_t s_interfaceHiding = 0;

namespace {

// The font settings the UI scale is derived from.
int32_t s_fontUiStep = 0;
int32_t s_fontDisplayStep = 0;
uint32_t s_imeLanguage = 0;

} // namespace

// ---- Rectangles and layout ----

void FrameRectAttached(CFrame*) {}
void FrameRectRemove(CFrame*) {}
void FrameRectResetAll() {}
void FrameRectLayoutPass() {}
void FrameLayoutRemove(CFrame*) {}

// ---- Fonts ----

void FrameFontSetFamily(int32_t) {}
void FrameFontSetUiStep(int32_t step) {
    s_fontUiStep = step;
}
void FrameFontSetTextStep(int32_t) {}
void FrameFontSetDisplayStep(int32_t step) {
    s_fontDisplayStep = step;
}
unsigned FrameFontFamilyCount() {
    return 0;
}
float FrameFontGetUiScale() {
    const int32_t step = s_fontDisplayStep + s_fontUiStep;
    if (step <= -10) ASSERT_TEXT("scale > -10");
    // Without a font table every step at or above 0 has the base fonts' size.
    return step < 0 ? 1.0f + 0.1f * (float)step : 1.0f;
}
void FrameFontShutdown() {}

// ---- Text styles and the non-client area ----

void FrameTextStyleRemove(CFrame*) {}
void FrameNcRemove(CFrame*) {}
void FrameNcRedecodeTitles() {}

// ---- Content and frame models ----

void FrameContentAttach(CFrame*) {}
void FrameContentOnState(CFrame*, uint32_t, uint32_t) {}
void FrameContentRemove(CFrame*) {}
void FrameContentUpdate(float) {}
void FrameArtCacheFlush() {}

// ---- The render cache ----

void FrameCacheInvalidateList() {}
void FrameCacheRemove(CFrame*) {}
void FrameCacheDraw(float) {}

// ---- Keys and the input method ----

void FrameKeyOnEvent(const EventHdr*, const void*) {}
void FrameKeyAttach(CFrame*) {}
void FrameKeyOnState(CFrame*, uint32_t, uint32_t) {}
void FrameKeyRelease(CFrame*) {}
void FrameKeyRemove(CFrame*) {}
CFrame* FrameKeyGetFocus() {
    return nullptr;
}
uint32_t FrameKeyGetImeLanguage() {
    return s_imeLanguage;
}
void FrameKeySetImeLanguage(uint32_t language) {
    s_imeLanguage = language;
}

// ---- The mouse ----

void FrameMouseOnEvent(const EventHdr*, const void*) {}
void FrameMouseAttach(CFrame*) {}
void FrameMouseOnState(CFrame*, uint32_t, uint32_t) {}
void FrameMouseRelease(CFrame*) {}
void FrameMouseRemove(CFrame*) {}
void FrameMouseRetest() {}
void FrameMouseUpkeep() {}

// ---- Gamepads ----

void FrameGamepadOnEvent(const EventHdr*, const void*) {}
void FrameGamepadAttach(CFrame*) {}
void FrameGamepadOnState(CFrame*, uint32_t, uint32_t) {}
void FrameGamepadRelease(CFrame*) {}
void FrameGamepadRemove(CFrame*) {}
void FrameGamepadTick(uint32_t) {}
void FrameGamepadShutdown() {}

// ---- Touch ----

void FrameTouchOnEvent(const EventHdr*, const void*) {}
void FrameTouchRelease(CFrame*) {}
void FrameTouchRemove(CFrame*) {}

// ---- Cursors and tooltips ----

void FrameCursorShowStep(bool) {}
void FrameCursorSetScreenSize(uint32_t, uint32_t) {}
void FrameCursorUpdate() {}
void FrameCursorDraw(float) {}
void FrameCursorRemove(CFrame*) {}
void FrameTooltipRemove(CFrame*) {}
