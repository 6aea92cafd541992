// PrefQuietSeams.h: the store's seams for tests and fuzzers of other modules that only need the store
// running: nothing broadcast, no timers or key remaps, the clock at 0, no playback.
#pragma once

#include "Vq/Pref/PrefLocal.h"

// PrefGetSeams with those calls stubbed; the caller sets the local copy and what else it needs.
inline PrefSeams PrefQuietSeams() {
    PrefSeams seams = PrefGetSeams();
    seams.broadcast = [](uint32_t, const PrefMsg*) {};
    seams.setTimer = [](uint32_t, uint32_t) {};
    seams.killTimer = [](uint32_t) {};
    seams.nowMs = [] { return 0u; };
    seams.isPlayback = [] { return 0u; };
    seams.setKeyRemap = [](const uint32_t*) {};
    return seams;
}
