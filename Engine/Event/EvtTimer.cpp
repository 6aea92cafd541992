// EvtTimer.cpp: one-shot timers on a context's simulated clock, run just before its render event.
#include "Engine/Event/EventLocal.h"

namespace {

// The header every timer call receives.
constexpr EventHdr TIMER_HDR = {0, EVENT_TIMER, sizeof(EventTimerData), nullptr, nullptr};

// Longest delay either way: due times within 2^30 ms of the clock stay less than 2^31 ms apart, so the
// queue's signed comparisons order every pending timer right.
constexpr int32_t MAX_DELAY_MS = (1 << 30) - 1;

// seconds x 1000, truncated toward zero.
int32_t DelayMs(float seconds) {
    const float ms = seconds * 1000.0f;
    // Why: converting a float beyond the 32-bit range (or NaN) to an integer is undefined, and due times
    // 2^31 ms apart or more would compare the wrong way round and hold up due timers; delays are held to
    // about 12 days either way, and NaN counts as no delay.
    if (ms != ms) return 0;
    if (ms >= (float)MAX_DELAY_MS) return MAX_DELAY_MS;
    if (ms <= (float)-MAX_DELAY_MS) return -MAX_DELAY_MS;
    return (int32_t)ms;
}

} // namespace

void EventSetTimer(float seconds, FEventHandler handler, uint32_t param) {
    EventContext* context = EvtActive();
    if (!handler) ASSERT_TEXT("handler");
    EvtTimer* timer = new EvtTimer;
    timer->handler = handler;
    timer->param = param;
    timer->start = context->clock;
    timer->priority.Set(context->clock + (uint32_t)DelayMs(seconds));
    // Why: a timer set while timers run waits for the next run, so that a handler that sets itself again
    // with no delay cannot keep the run going forever.
    if (context->timersRunning) {
        context->timersLate.Add(timer);
    } else {
        context->timers.Add(timer);
    }
}

void EventKillTimer(FEventHandler handler, uint32_t param) {
    EventContext* context = EvtActive();
    for (unsigned i = 0; i < context->timers.Count(); ++i) {
        EvtTimer* timer = context->timers[i];
        if (timer->handler != handler || timer->param != param) continue;
        context->timers.Remove(i);
        delete timer;
        return;
    }
    TArray<EvtTimer*>& late = context->timersLate;
    for (unsigned i = 0; i < late.Count(); ++i) {
        EvtTimer* timer = late[i];
        if (timer->handler != handler || timer->param != param) continue;
        for (unsigned j = i + 1; j < late.Count(); ++j) late[j - 1] = late[j];
        late.Trim(late.Count() - 1);
        delete timer;
        return;
    }
}

void EvtTimerRun(EventContext* context, uint32_t clock) {
    if (context->timersRunning) ASSERT_TEXT("!timersRunning");
    context->timersRunning = true;
    while (EvtTimer* timer = context->timers.Root()) {
        if ((int32_t)(timer->priority.Get() - clock) > 0) break;
        const EventTimerData data = {timer->param, (float)(uint32_t)(clock - timer->start) / 1000.0f};
        const FEventHandler handler = timer->handler;
        context->timers.Remove(0);
        delete timer;
        handler(&TIMER_HDR, &data);
    }
    context->timersRunning = false;
    TArray<EvtTimer*>& late = context->timersLate;
    for (unsigned i = 0; i < late.Count(); ++i) context->timers.Add(late[i]);
    late.Trim(0);
}

void EvtTimerFreeAll(EventContext* context) {
    while (EvtTimer* timer = context->timers.Root()) {
        context->timers.Remove(0);
        delete timer;
    }
    for (unsigned i = 0; i < context->timersLate.Count(); ++i) delete context->timersLate[i];
    context->timersLate.Trim(0);
}
