// OsHardware.cpp: the hardware check's state across calls, its calibration to a time budget, and the
// failure message.
#include "Base/Os/Win32/OsHardware.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/OsHardwareLocal.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Platform/Process/PlatProcess.h"
#include "Platform/Window/PlatWindow.h"

#include <cstdlib>

namespace {

constexpr unsigned CAPTION_CHARS = 256;
constexpr unsigned MIN_STEPS = 10;

char s_caption[CAPTION_CHARS] = "The application";
OsHardwareState s_state{nullptr, {}, 0, 0xFFFFFFFF, false, 0, 0};

void FreeBuffer() {
    MemFree(s_state.buffer);
    s_state.buffer = nullptr;
}

// One step on the current block: a refill while the round is past the table, else a round of work whose
// seed must match the table. False when it did not.
bool Step(OsHardwareState* state) {
    double* block = state->buffer + (size_t)state->block * OS_HW_BLOCK_ELEMENTS;
    if (state->round >= OS_HW_ROUNDS) {
        OsHardwareRefill(block);
        if (++state->block == OS_HW_BLOCKS) {
            state->block = 0;
            state->round = 0;
            for (uint32_t& seed : state->seeds) seed = 0;
        }
        return true;
    }
    const uint32_t seed = OsHardwareWork(block, state->seeds[state->block]);
    state->seeds[state->block] = seed;
    if (seed != OS_HW_EXPECTED[state->round]) return false;
    if (++state->block == OS_HW_BLOCKS) {
        state->block = 0;
        ++state->round;
    }
    return true;
}

} // namespace

unsigned OsHardwareRun(OsHardwareState* state, unsigned budgetMs) {
    uint64_t steps = MIN_STEPS;
    // Why: the budget is shared out by the measured speed only once time was measured; a total of 0 ms
    // must not divide.
    if (state->totalMs) {
        steps = (uint64_t)budgetMs * state->totalSteps / state->totalMs;
        if (steps < MIN_STEPS) steps = MIN_STEPS;
    }
    const uint32_t start = ExeGetMs();
    unsigned done = 0;
    while (done < steps && !state->failed) {
        if (!Step(state)) state->failed = true;
        ++done;
    }
    const uint32_t elapsed = ExeGetMs() - start;
    if (state->totalSteps + done < state->totalSteps || state->totalMs + elapsed < state->totalMs)
        state->totalSteps = state->totalMs = 0;
    state->totalSteps += done;
    state->totalMs += elapsed;
    return done;
}

void OsSetAppCaption(const char* text) {
    StrCopy(s_caption, text, CAPTION_CHARS);
}

bool OsHardwareCheck(unsigned budgetMs) {
    if (!s_state.buffer) {
        s_state.buffer =
            (double*)MemAlloc(OS_HW_BLOCKS * OS_HW_BLOCK_ELEMENTS * sizeof(double), 0, __FILE__, __LINE__);
        atexit(FreeBuffer);
    }
    if (s_state.failed) return false;
    OsHardwareRun(&s_state, budgetMs);
    return !s_state.failed;
}

void OsHardwareFailure() {
    char text[512];
    StrPrintf(
        text, arrsize(text),
        "%s detected a possible hardware malfunction. This may be due to a faulty or overheating processor "
        "or memory chip. The application will now terminate.",
        s_caption);
    LogMsg(LOG_ERROR, "OsHardwareFailure: %s", text);
    PlatWindowMessageBox(s_caption, text);
    MemSetCrashing();
    PlatProcessExitNow(1);
}
