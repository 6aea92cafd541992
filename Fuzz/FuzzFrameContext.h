// FuzzFrameContext.h: the event context that a frame fuzzer runs each input in, over the null device on the
// fake clock with stand-in program hooks, and its teardown, which puts every seam back so that no input
// carries the last one's state.
#pragma once

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Text/Text.h"
#include "Platform/Clock/PlatClockFake.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzFrameContextLocal {
inline HGrDevice s_device = nullptr;
} // namespace FuzzFrameContextLocal

// The running input's null device, for the start handler's FrameSystemInit; null between inputs.
inline HGrDevice FuzzFrameDevice() {
    return FuzzFrameContextLocal::s_device;
}

// The fake clock, no input-system state, the stand-in hooks and a new null device; no context yet, for a
// caller that makes its own.
inline void FuzzFrameOpen() {
    using namespace FuzzFrameContextLocal;
    PlatClockFakeStart(1000, 0x01D0000000000000ull);
    EvtOsTestReset();
    EvtTestSetHooks(EvtTestWindowlessHooks());
    s_device = GrNullDeviceCreate();
}

// FuzzFrameOpen, then a context whose first time step, run here, calls start.
inline void FuzzFrameStart(FEventHandler start) {
    FuzzFrameOpen();
    EventContextCreate(start, 0, nullptr, nullptr);
    EventScheduler(ExeGetMs(), 1);
}

// One scheduler pass after ms of fake time.
inline void FuzzFramePass(uint32_t ms) {
    PlatClockFakeAdvance(ms);
    EventScheduler(ExeGetMs(), 1);
}

// Ends the frame system and quits; aborts when the context outlives a few time steps.
inline void FuzzFrameQuit() {
    FrameSystemShutdown();
    EventPostQuit();
    for (unsigned i = 0; i < 4 && EvtTestContextCount(); ++i) {
        PlatClockFakeAdvance(1);
        EventScheduler(ExeGetMs(), 1);
    }
    if (EvtTestContextCount()) {
        fprintf(stderr, "FuzzFrameQuit: the context did not end\n");
        abort();
    }
}

// Puts back every seam FuzzFrameOpen set and forgets what the engine keeps across inputs.
inline void FuzzFrameClose() {
    using namespace FuzzFrameContextLocal;
    EvtTestSetHooks(nullptr);
    EvtTestReset();
    EvtOsTestReset();
    PropContextSet(nullptr);
    // Why: the texts an input formatted outside its event context stay handed out until released, as the
    // game's frame releases them; kept, every input ends with more allocations than it freed, and libFuzzer
    // then runs it twice and scans the whole heap for leaks after it (most of a frame fuzzer's time).
    TextReleaseBuffers();
    HandleClose(s_device);
    s_device = nullptr;
    // Why: the recording back end keeps every buffer it receives; no input carries the last one's.
    DdiRecordClearCalls();
    PlatClockFakeStop();
}
