// UiPregameQuiet.h: a pregame-scene call table for tests of the frames around the scene: its screens are
// empty frames and its account, chat, sound and download calls do nothing.
#pragma once

#include "Vq/Ui/Pregame/UiPregameLocal.h"

inline int32_t UiPregameQuietScreenProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

inline UiPregameCalls UiPregameQuietCalls() {
    UiPregameCalls calls = UiPregameRealCalls();
    for (FrameProc& proc : calls.children) proc = UiPregameQuietScreenProc;
    calls.gcLogout = [] {};
    calls.chatDestroy = [] {};
    calls.playSound = [](uint32_t, uint32_t) {};
    calls.queueFiles = [](uint32_t, const uint32_t*, uint32_t) {};
    calls.fileReady = [](uint32_t) { return false; };
    calls.modelGetTexMode = [] { return 0u; };
    calls.modelSetTexMode = [](uint32_t) {};
    return calls;
}
