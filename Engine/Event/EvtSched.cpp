// EvtSched.cpp: the scheduler with its frame limiter, one pass of a context, and the crash report's section
// for the pass that was running.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Platform/Debug/PlatException.h"
#include "Platform/Path/PlatPath.h"

#include <algorithm>

namespace {

// The limiter yields while more than this is left of a frame's period, and spins for the rest.
constexpr int64_t EVT_SPIN_US = 250;
// The pinned owner naps at most this long at once, so that it reacts to completions within a frame.
constexpr int64_t EVT_NAP_US = 1000;
// Its last nap ends this long before the spin: room for a sleep that the system ends late.
constexpr int64_t EVT_WAKE_EARLY_US = 500;
// A paced context is due by the tick this much before its period ends.
constexpr int64_t EVT_DUE_EARLY_US = 1000;

// The context whose pass runs on this thread, for the crash report's section.
constinit thread_local EventContext* t_running = nullptr;

std::atomic<bool> s_crashFilterInstalled{false};
std::atomic<PlatExceptionFilter> s_previousFilter{nullptr};

// Saves the running context's recording and adds its section, then leaves the verdict to the crash
// report's own filter. Runs in the signal handler: nothing here allocates, locks or logs.
int GameContextFilter(PlatExceptionPointers* pointers) {
    EventContext* context = t_running;
    if (context && pointers->record->code != PLAT_EXCEPTION_BREAKPOINT) {
        // Why: cleared first, so that a fault while the recording is saved or the section is added cannot
        // come back here.
        t_running = nullptr;
        char text[ED_CRASH_SECTION_BYTES];
        unsigned used = 0;
        if (context->Has(EVT_FLAG_INTERACTIVE)) {
            const uint32_t seconds = (context->now - context->created) / 1000;
            const int written =
                StrPrintf(text, 64, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
                          context->mapId, context->flags.load(std::memory_order_relaxed), seconds / 3600,
                          seconds / 60 % 60, seconds % 60);
            used = written > 0 ? (unsigned)written : 0;
        }
        // Why: the recording of the pass that crashed is what reproduces the crash; the report names it,
        // as the log would after a pass that fails without ending the process.
        char path[PLAT_PATH_NATIVE_BYTES];
        if (EvtRecordSaveInCrash(context, path, sizeof(path))) {
            const int written =
                StrPrintf(text + used, sizeof(text) - used, "Saved game record '%s'\r\n", path);
            used += written > 0 ? (unsigned)written : 0;
        }
        if (used) ErrorDumpSetCrashSection("Game Context", text);
    }
    PlatExceptionFilter previous = s_previousFilter.load();
    return (previous ? previous : ErrorDumpFilter)(pointers);
}

// The pinned owner's nap while the limiter holds a context back remainingUs: up to EVT_NAP_US, ending
// shortly before the spin; a yield once that close. Why: a nap that ends late makes the frame late, and
// the next period starts from there.
unsigned PinnedNapUs(int64_t remainingUs) {
    const int64_t us = remainingUs - EVT_SPIN_US - EVT_WAKE_EARLY_US;
    return us <= 0 ? 0 : (unsigned)std::min(us, EVT_NAP_US);
}

unsigned RunPass(EventContext* context, uint32_t nowMs) {
    t_running = context;
    const unsigned lives = EventContextRun(context, nowMs);
    t_running = nullptr;
    return lives;
}

} // namespace

void EvtInstallCrashFilter() {
    bool installed = false;
    if (!s_crashFilterInstalled.compare_exchange_strong(installed, true)) return;
    s_previousFilter.store(PlatExceptionSetFilter(GameContextFilter));
}

void EvtCrashForget(EventContext* context) {
    if (t_running == context) t_running = nullptr;
}

unsigned EventScheduler(uint32_t nowMs, unsigned workerNumber) {
    if (!workerNumber) ASSERT_TEXT("threadId");
    const uint32_t callSequence = s_sequence.fetch_add(1, std::memory_order_relaxed);
    unsigned sleep = EXE_WAIT_INFINITE;
    unsigned napUs = 0; // the pinned owner's sleep when it waits
    bool pinned = false;

    s_eventLock.Enter();
    for (;;) {
        EvtSchedNode* node = s_schedQueue.Root();
        if (!node) break; // none exists, or it runs on its worker right now
        EventContext* context = node->context;
        if (!context->ownerWorker) {
            context->ownerWorker = workerNumber;
        } else if (context->ownerWorker != workerNumber) {
            sleep = 1;
            break;
        }
        pinned = true;
        sleep = 0;

        const uint32_t due = node->priority.Get();
        const uint64_t periodUs = s_framePeriodUs.load(std::memory_order_relaxed);
        // A context queued during this call waits for the next one, even when it is due.
        if ((int32_t)(callSequence - node->sequence) <= 0 || (int32_t)(nowMs - due) < 0) {
            // Why: by signed difference, so that a due time just across the tick's wrap reads as passed.
            sleep = (int32_t)(due - nowMs) <= 0 || !periodUs ? 0 : due - nowMs;
            napUs = PinnedNapUs(EvtRemainingUs(context, periodUs));
            break;
        }
        if (periodUs) {
            int64_t remaining = EvtRemainingUs(context, periodUs);
            if (remaining > EVT_SPIN_US) {
                sleep = 1;
                napUs = PinnedNapUs(remaining);
                break;
            }
            while (remaining > 0) remaining = EvtRemainingUs(context, periodUs);
            context->frameStartUs = s_hooks.counterUs();
        }

        s_schedQueue.Remove(node->priority.Position());
        s_eventLock.Leave();
        const unsigned lives = RunPass(context, nowMs);
        s_eventLock.Enter();
        if (!lives) continue; // the context and its node are gone

        const int64_t remaining = periodUs ? EvtRemainingUs(context, periodUs) : 0;
        // Why: the owner sleeps whole milliseconds until the due tick, and the tick of the pass is older
        // than the counter's reading; a due tick a millisecond early ends the last sleep before the spin
        // window instead of past the period, which would make the frame late and the rate drift low.
        const int64_t dueIn = remaining - EVT_DUE_EARLY_US;
        node->sequence = s_sequence.fetch_add(1, std::memory_order_relaxed);
        node->priority.Set(context->now + (dueIn > 0 ? (uint32_t)(dueIn / 1000) : 0));
        s_schedQueue.Add(node);
        if (remaining > 0) sleep = (unsigned)(remaining / 1000);
    }
    s_eventLock.Leave();
    PropContextSet(nullptr);

    // The worker that owns the interactive context never waits in the pool: it yields or naps and asks
    // again, so that it reacts to completions and posted records within a frame.
    if (pinned && sleep) {
        s_hooks.sleepUs(napUs);
        sleep = 0;
    }
    return sleep;
}

unsigned EventContextRun(EventContext* context, uint32_t nowMs) {
    const int32_t step = (int32_t)(nowMs - context->now);
    const uint32_t elapsed = step <= 0 ? 0 : (uint32_t)step > EVT_MAX_ELAPSED_MS ? EVT_MAX_ELAPSED_MS : step;
    context->now = nowMs;
    PropContextSet(context->property);
    if (context->Has(EVT_FLAG_INTERACTIVE)) EvtOsPoll(context);

    const uint32_t mode = EvtPassMode(context);
    const bool live = !context->Has(EVT_FLAG_PLAYBACK);
    if (s_quit.load()) {
        context->Set(EVT_FLAG_QUITTING);
        EvtRecord(context, EVENT_QUIT, 0, nullptr, live);
        EvtDispatch(context, mode, EVENT_QUIT, 0, nullptr, nullptr);
    } else if (context->reader || !context->streamQueue.IsEmpty()) {
        EvtReplay(context);
    } else if (context->Has(EVT_FLAG_PLAYBACK)) {
        // The recording is used up: a replay quits at its end.
        context->Set(EVT_FLAG_QUITTING);
        EvtRecord(context, EVENT_QUIT, 0, nullptr, live);
        EvtDispatch(context, 0, EVENT_QUIT, 0, nullptr, nullptr);
    } else if (context->Has(EVT_FLAG_STARTED)) {
        context->clock = TimeAdvance(elapsed);
        EvtRecord(context, EVENT_TIME_STEP, sizeof(elapsed), &elapsed, live);
        EvtDispatch(context, mode, EVENT_TIME_STEP, sizeof(elapsed), &elapsed, nullptr);
        EvtProcessPostQueue(context);
        if (!context->Has(EVT_FLAG_QUITTING)) {
            EvtTimerRun(context, context->clock);
            context->renderResult = 0;
            EvtRecord(context, EVENT_RENDER, sizeof(elapsed), &elapsed, live);
            EvtDispatch(context, mode, EVENT_RENDER, sizeof(elapsed), &elapsed, &context->renderResult);
            EvtRecord(context, EVENT_RENDER_RESULT, sizeof(context->renderResult), &context->renderResult,
                      live);
        }
    } else {
        // The first pass: only the queue, where the start event waits.
        EvtProcessPostQueue(context);
    }

    if (context->Has(EVT_FLAG_QUITTING)) {
        EventContextDestroy(context);
        return 0;
    }
    return 1;
}
