// StClock.h: the HUD clock "StClock": hours and minutes of the local clock or of the game server's clock,
// by the value preference ClockMode (1 local, 2 server, any other value hidden), in the 12- or 24-hour form
// of the user's locale. It updates once a second and in the next frame after ClockMode changes. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The frame procedure; no create parameter. Child 0 is the text.
int32_t StClockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The clock's text for ClockMode mode at local file time now and server time serverTime (a scratch coded
// text, null when the mode shows nothing), with the locale's clock flags.
const wchar* StClockText(uint32_t mode, uint64_t now, uint64_t serverTime, unsigned localeFlags);

// What a clock shows: the text changes only with these.
struct StClockShown {
    uint32_t mode = 0;
    unsigned flags = 0;
    uint32_t hour = 0xFFFFFFFF, minute = 0xFFFFFFFF;
};
// One clock update's work: StClockText when the mode, the flags, the hour or the minute differ from *shown
// (which takes the new ones), else null (the text shown stands).
const wchar* StClockTextIfChanged(StClockShown* shown, uint32_t mode, uint64_t now, uint64_t serverTime,
                                  unsigned localeFlags);
